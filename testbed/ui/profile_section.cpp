// The step profile under the plots: each phase's time and each count of
// work, now, on average and at its largest, in a section that folds away.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "testbed/ui/ui.h"

namespace {

constexpr int kColumns = 4;

// Times to a hundredth of a microsecond; counts are whole numbers except an
// average, shown to a hundredth.
std::string figure(double value, const std::string& unit, bool whole) {
  char text[48];
  if (unit.empty())
    std::snprintf(text, sizeof text, whole ? "%.0f" : "%.2f", value);
  else
    std::snprintf(text, sizeof text, "%.2f %s", value, unit.c_str());
  return text;
}

void cell(const std::string& text) {
  ImGui::TableNextColumn();
  ImGui::TextUnformatted(text.c_str());
}

}  // namespace

bool ProfileSection_Draw(const Veruruve::Physics::StepProfileTotals& totals) {
  if (!ImGui::CollapsingHeader("Step profile", ImGuiTreeNodeFlags_DefaultOpen)) return false;
  char steps[64];
  std::snprintf(steps, sizeof steps, "%llu steps measured",
                static_cast<unsigned long long>(totals.steps));
  ImGui::TextUnformatted(steps);
  ImGui::SameLine();
  const bool reset = ImGui::SmallButton("Reset##profile");
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                ImGuiTableFlags_SizingStretchProp;
  if (ImGui::BeginTable("##profile", kColumns, flags)) {
    ImGui::TableSetupColumn("Phase or count", ImGuiTableColumnFlags_WidthStretch, 2.5f);
    ImGui::TableSetupColumn("Now", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Average", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Largest", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (const Veruruve::Physics::ProfileRow& row : Veruruve::Physics::profileRows(totals)) {
      ImGui::TableNextRow();
      cell(row.name);
      cell(totals.steps == 0 ? "-" : figure(row.now, row.unit, true));
      cell(totals.steps == 0 ? "-" : figure(row.average, row.unit, false));
      cell(totals.steps == 0 ? "-" : figure(row.largest, row.unit, true));
    }
    ImGui::EndTable();
  }
  return reset;
}

float ProfileSection_Height(const Veruruve::Physics::StepProfileTotals& totals) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float header = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  // CollapsingHeader keeps its open state under its label's id; open at first.
  const bool isOpen = ImGui::GetStateStorage()->GetInt(ImGui::GetID("Step profile"), 1) != 0;
  if (!isOpen) return header;
  const float line = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
  const float rows = static_cast<float>(Veruruve::Physics::profileRows(totals).size() + 1);
  return header + ImGui::GetFrameHeightWithSpacing() + rows * line + style.ItemSpacing.y;
}
