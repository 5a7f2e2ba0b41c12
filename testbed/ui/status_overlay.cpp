// The status overlay: the testbed's status lines at the window's top left,
// over every window, wrapped to the room it is given and never cut.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "testbed/ui/ui.h"

namespace {

const ImVec4 kStatusColour(1, 1, 0.3f, 1);  // as the instruments' text always was
const ImVec4 kFaultColour(1, 0.55f, 0.3f, 1);
constexpr float kBackingAlpha = 0.6f;
// The narrowest the lines are wrapped to, pixels: a few words a line.
constexpr float kNarrowestText = 60;

const ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove |
                                ImGuiWindowFlags_AlwaysAutoResize;

// The text's width for an overlay at most width pixels wide.
float textWidth(float width) {
  return std::max(kNarrowestText, width - 2 * ImGui::GetStyle().WindowPadding.x);
}

float printedWidth(const std::string& text) { return ImGui::CalcTextSize(text.c_str()).x; }

}  // namespace

// At blanks only: ImGui's own wrapping also breaks after a full stop, which
// would cut "0.0123456" in two.
std::vector<UiStatusRow> StatusOverlay_Rows(const std::vector<UiStatusLine>& lines, float width) {
  std::vector<UiStatusRow> out;
  for (const UiStatusLine& line : lines) {
    UiStatusRow row{"", false, line.fault};
    size_t start = 0;
    while (start <= line.text.size()) {
      size_t end = line.text.find(' ', start);
      if (end == std::string::npos) end = line.text.size();
      const std::string word = line.text.substr(start, end - start);
      const float room = width - (row.continuation ? kStatusContinuationIndent : 0);
      const std::string joined = row.text.empty() ? word : row.text + " " + word;
      if (!row.text.empty() && printedWidth(joined) > room) {
        out.push_back(row);
        row = UiStatusRow{word, true, line.fault};
      } else {
        row.text = joined;
      }
      start = end + 1;
    }
    out.push_back(row);
  }
  return out;
}

float StatusOverlay_Height(const std::vector<UiStatusLine>& lines, float width) {
  if (lines.empty()) return 0;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text = textWidth(width);
  const std::vector<UiStatusRow> printed = StatusOverlay_Rows(lines, text);
  float height = 2 * style.WindowPadding.y + style.ItemSpacing.y * static_cast<float>(printed.size() - 1);
  for (const UiStatusRow& row : printed)
    height += ImGui::CalcTextSize(row.text.c_str(), nullptr, false,
                                  text - (row.continuation ? kStatusContinuationIndent : 0))
                  .y;
  return height;
}

void StatusOverlay_Draw(const std::vector<UiStatusLine>& lines, const UiRect& place) {
  if (lines.empty()) return;
  ImGui::SetNextWindowPos(ImVec2(place.left, place.top), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(kBackingAlpha);
  if (ImGui::Begin(kStatusOverlayName, nullptr, kFlags)) {
    const float text = textWidth(place.right - place.left);
    // Window-local: the overlay grows to its longest row, up to the room.
    ImGui::PushTextWrapPos(ImGui::GetStyle().WindowPadding.x + text);
    for (const UiStatusRow& row : StatusOverlay_Rows(lines, text)) {
      if (row.continuation) ImGui::Indent(kStatusContinuationIndent);
      ImGui::PushStyleColor(ImGuiCol_Text, row.fault ? kFaultColour : kStatusColour);
      ImGui::TextUnformatted(row.text.c_str());
      ImGui::PopStyleColor();
      if (row.continuation) ImGui::Unindent(kStatusContinuationIndent);
    }
    ImGui::PopTextWrapPos();
  }
  // Over every window, even one moved onto it: no status line is ever hidden.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
}
