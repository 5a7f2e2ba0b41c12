// The status overlay: the testbed's status lines at the window's top left,
// over every window, wrapped to the room it is given, in a smaller font
// where the screen is too low for every row.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "testbed/ui/ui.h"

namespace {

const ImVec4 kStatusColour(1, 1, 0.3f, 1);  // as the instruments' text always was
const ImVec4 kFaultColour(1, 0.55f, 0.3f, 1);
constexpr float kBackingAlpha = 0.6f;

const ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoMove;

// The text's width for an overlay at most width pixels wide.
float textWidth(float width) {
  return std::max(kStatusNarrowestText, width - 2 * ImGui::GetStyle().WindowPadding.x);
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

namespace {

// The overlay's height with its text drawn at scale (1: the windows' font)
// and wrapped to text pixels.
float heightAt(const std::vector<UiStatusLine>& lines, float text, float scale) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measured at the font's own size over a width grown by 1/scale: the
  // same rows as the scaled font gives over text.
  const float unscaled = text / scale;
  const std::vector<UiStatusRow> printed = StatusOverlay_Rows(lines, unscaled);
  float height = 2 * style.WindowPadding.y + style.ItemSpacing.y * static_cast<float>(printed.size() - 1);
  // ImGui puts each row on a whole pixel, dropping the fraction a scaled
  // font's line height leaves.
  for (const UiStatusRow& row : printed) {
    const float wrap = unscaled - (row.continuation ? kStatusContinuationIndent : 0);
    height += std::floor(scale * ImGui::CalcTextSize(row.text.c_str(), nullptr, false, wrap).y);
  }
  return height;
}

// The font's scale for the overlay: its own size while every row fits
// between the screen's top and bottom margins (10 pixels each), else
// smaller, so that no status line is ever cut in a low or narrow window.
float fontScale(const std::vector<UiStatusLine>& lines, float text) {
  const float room = ImGui::GetIO().DisplaySize.y - 20;
  if (room <= 0) return 1;
  for (float scale : {1.0f, 0.85f, 0.7f, 0.6f})
    if (heightAt(lines, text, scale) <= room) return scale;
  return 0.5f;
}

// The overlay's size for rows drawn at scale in text pixels, as ImGui's
// auto-fit would measure them, but from this frame's rows: an auto-sized
// window takes the size of the rows it held a frame before, and in its
// first frame is not drawn at all (a film's first frame would have no
// status, and every frame that adds a row would cut it off).
ImVec2 fittedSize(const std::vector<UiStatusRow>& rows, float text, float scale) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFont* font = ImGui::GetFont();
  const float fontSize = ImGui::GetFontSize() * scale;
  // Each row starts on a whole pixel, its spacing below it, as ImGui lays
  // out a window's items.
  float width = 0, next = 0;
  for (const UiStatusRow& row : rows) {
    const float indent = row.continuation ? kStatusContinuationIndent : 0;
    const char* end = row.text.c_str() + row.text.size();
    ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, text - indent, row.text.c_str(), end);
    size.x = IM_FLOOR(size.x + 0.99999f);  // as ImGui::CalcTextSize rounds
    width = std::max(width, indent + size.x);
    next = IM_FLOOR(next + size.y + style.ItemSpacing.y);
  }
  const float height = IM_FLOOR(next - style.ItemSpacing.y);
  const ImVec2 size(IM_FLOOR(width) + 2 * style.WindowPadding.x, height + 2 * style.WindowPadding.y);
  // Within the screen, as ImGui bounds a window's auto-fit.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 screen(display.x - 2 * style.DisplaySafeAreaPadding.x,
                      display.y - 2 * style.DisplaySafeAreaPadding.y);
  return ImClamp(size, style.WindowMinSize, ImMax(style.WindowMinSize, screen));
}

}  // namespace

float StatusOverlay_Height(const std::vector<UiStatusLine>& lines, float width) {
  if (lines.empty()) return 0;
  const float text = textWidth(width);
  return heightAt(lines, text, fontScale(lines, text));
}

void StatusOverlay_Draw(const std::vector<UiStatusLine>& lines, const UiRect& place) {
  if (lines.empty()) return;
  ImGui::SetNextWindowPos(ImVec2(place.left, place.top), ImGuiCond_Always);
  // Never past the screen's bottom edge (10 pixels' margin, as every
  // window's first place keeps): rows the smallest font still cannot fit
  // are cut there rather than drawn off the screen.
  const float lowest = std::max(kStatusHeight, ImGui::GetIO().DisplaySize.y - 10 - place.top);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, lowest));
  ImGui::SetNextWindowBgAlpha(kBackingAlpha);
  const float text = textWidth(place.right - place.left);
  const float scale = fontScale(lines, text);
  // Broken as heightAt breaks them (the font's own size over a width grown
  // by 1/scale): the rows the windows below were placed for.
  const std::vector<UiStatusRow> rows = StatusOverlay_Rows(lines, text / scale);
  ImGui::SetNextWindowSize(fittedSize(rows, text, scale), ImGuiCond_Always);
  if (ImGui::Begin(kStatusOverlayName, nullptr, kFlags)) {
    ImGui::SetWindowFontScale(scale);
    // Window-local: the overlay grows to its longest row, up to the room.
    ImGui::PushTextWrapPos(ImGui::GetStyle().WindowPadding.x + text);
    for (const UiStatusRow& row : rows) {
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
