// The help window (F1): a table of every key, from the table --help prints.
#include <imgui.h>

#include "testbed/ui/ui.h"

void HelpWindow_Draw(bool* open, const std::vector<UiKeyRow>& rows, const UiRect& firstPlace) {
  ImGui::SetNextWindowPos(ImVec2(firstPlace.left, firstPlace.top), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(
      ImVec2(firstPlace.right - firstPlace.left, firstPlace.bottom - firstPlace.top),
      ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Keys (F1)", open)) {
    ImGui::End();
    return;
  }
  // Actions wrap to the column, so the whole table shows at any width, and
  // the window scrolls when it is lower than the table.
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
