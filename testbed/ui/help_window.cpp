// The help window (F1): a table of every key, from the table --help prints.
#include <imgui.h>

#include <algorithm>

#include "launch/key_table.h"
#include "testbed/ui/ui.h"

namespace {

// Pixels of width below which the keys and actions are not put side by side.
constexpr float kNarrowest = 260;
const ImVec4 kKeysColour(1, 1, 0.3f, 1);

}  // namespace

std::vector<UiKeyRow> HelpWindow_Rows() {
  std::vector<UiKeyRow> rows;
  for (const KeyRow& row : KeyTable_Rows())
    rows.push_back({KeyTable_KeycapName(row.keys), row.action});
  return rows;
}

void HelpWindow_Draw(bool* open, const std::vector<UiKeyRow>& rows, const UiRect& firstPlace) {
  // The widest keys' cell: never cut.
  float widestKeys = 0;
  for (const UiKeyRow& row : rows) widestKeys = std::max(widestKeys, ImGui::CalcTextSize(row.keys.c_str()).x);
  Ui_PlaceNextWindow("Keys (F1)", firstPlace, widestKeys + 2 * ImGui::GetStyle().WindowPadding.x);
  if (!ImGui::Begin("Keys (F1)", open)) {
    ImGui::End();
    return;
  }
  // Narrow, the keys go above their action, so that neither is cut into
  // syllables; wide, a table. Either wraps and scrolls: all of it shows.
  if (ImGui::GetContentRegionAvail().x < kNarrowest) {
    for (const UiKeyRow& row : rows) {
      ImGui::PushStyleColor(ImGuiCol_Text, kKeysColour);
      ImGui::TextWrapped("%s", row.keys.c_str());
      ImGui::PopStyleColor();
      ImGui::Indent();
      ImGui::TextWrapped("%s", row.action.c_str());
      ImGui::Unindent();
    }
    ImGui::End();
    return;
  }
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("keys", 2, flags)) {
    ImGui::TableSetupColumn("Keys", ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableHeadersRow();
    for (const UiKeyRow& row : rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextWrapped("%s", row.keys.c_str());
      ImGui::TableNextColumn();
      ImGui::TextWrapped("%s", row.action.c_str());
    }
    ImGui::EndTable();
  }
  ImGui::End();
}
