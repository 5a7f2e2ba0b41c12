// The plots window (F4): the ball's speed, contacts per step, the turn of
// its gravity and the step's time over the last seconds of steps, each with
// its latest and largest value, and the step profile under them.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "testbed/ui/ui.h"

namespace {

// A chart is never lower than this, pixels; a window too low for all four
// scrolls.
constexpr float kSmallestChart = 24;

struct PlotInfo {
  const char* label;
  float (*value)(const PlotSample&);
};

const PlotInfo kPlots[kPlotCount] = {
    {"Ball speed (units/step)", [](const PlotSample& s) { return s.ballSpeed; }},
    {"Contacts per step", [](const PlotSample& s) { return static_cast<float>(s.contacts); }},
    {"Gravity turn (degrees/step)", [](const PlotSample& s) { return s.gravityTurn; }},
    {"Step time (ms)", [](const PlotSample& s) { return s.stepMilliseconds; }},
};

// Numbers as the debug panel writes them: at most six significant digits.
std::string shortText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(v));
  return text;
}

// A caption as the window writes it.
std::string captionOf(int plot, const PlotFigures& figures) {
  const std::string latest = figures.any ? shortText(figures.latest) : "-";
  return std::string(kPlots[plot].label) + "  now " + latest + "  max " + shortText(figures.largest);
}

// The widest caption, with room for a few more digits: never cut.
float leastWidth(const std::deque<PlotSample>& samples) {
  float widest = 0;
  for (int p = 0; p < kPlotCount; ++p)
    widest = std::max(widest, ImGui::CalcTextSize(captionOf(p, Plot_Figures(p, samples)).c_str()).x);
  const ImGuiStyle& style = ImGui::GetStyle();
  return widest + ImGui::CalcTextSize("000").x + 2 * style.WindowPadding.x + style.ScrollbarSize;
}

// The window's first frame: ImGui gives a window its scrollbar from the
// content it held a frame before, so a window just made, too low for its
// charts at their smallest, would show its first frame (a film's, too)
// without one and its charts as wide as the window, then narrow them. A
// scrollbar from the start where the window's height, from its saved place
// or else its first place, will not hold them.
ImGuiWindowFlags firstFrameFlags(const char* title, const UiRect& firstPlace,
                                 const Veruruve::Physics::StepProfileTotals* profile) {
  if (ImGui::FindWindowByName(title)) return 0;
  // A window just made keeps no state yet: the section is open, as at first.
  const float section = profile ? ProfileSection_Height(*profile) : 0;
  float height = firstPlace.bottom - firstPlace.top;
  if (const ImGuiWindowSettings* saved = ImGui::FindWindowSettings(ImHashStr(title)))
    height = saved->Size.y;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float room = height - ImGui::GetFrameHeight() - 2 * style.WindowPadding.y;
  const float caption = ImGui::GetTextLineHeightWithSpacing();
  const float least = kPlotCount * (caption + style.ItemSpacing.y + kSmallestChart) + section;
  return least > room ? ImGuiWindowFlags_AlwaysVerticalScrollbar : 0;
}

}  // namespace

const char* Plot_Label(int plot) { return kPlots[plot].label; }

float Plot_Value(int plot, const PlotSample& sample) { return kPlots[plot].value(sample); }

PlotFigures Plot_Figures(int plot, const std::deque<PlotSample>& samples) {
  PlotFigures figures;
  for (const PlotSample& s : samples) figures.largest = std::max(figures.largest, Plot_Value(plot, s));
  if (!samples.empty()) {
    figures.latest = Plot_Value(plot, samples.back());
    figures.any = true;
  }
  return figures;
}

bool PlotsWindow_Draw(bool* open, const std::deque<PlotSample>& samples, double seconds,
                      const UiRect& firstPlace,
                      const Veruruve::Physics::StepProfileTotals* profile) {
  char title[64];
  std::snprintf(title, sizeof title, "Plots: the last %g s of steps (F4)###Plots", seconds);
  Ui_PlaceNextWindow(title, firstPlace, leastWidth(samples));
  if (!ImGui::Begin(title, open, firstFrameFlags(title, firstPlace, profile))) {
    ImGui::End();
    return false;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // Too narrow for a caption on one line: its figures go under its label,
  // so that neither is cut.
  std::string captions[kPlotCount];
  bool split[kPlotCount];
  int captionLines = 0;
  for (int p = 0; p < kPlotCount; ++p) {
    captions[p] = captionOf(p, Plot_Figures(p, samples));
    split[p] = ImGui::CalcTextSize(captions[p].c_str()).x > ImGui::GetContentRegionAvail().x;
    captionLines += split[p] ? 2 : 1;
  }
  const float line = ImGui::GetTextLineHeightWithSpacing();
  // The profile's section under the charts keeps its room.
  const float section = profile ? ProfileSection_Height(*profile) : 0;
  const float free = ImGui::GetContentRegionAvail().y - static_cast<float>(captionLines) * line -
                     kPlotCount * style.ItemSpacing.y - section;
  const float chart = std::max(kSmallestChart, free / kPlotCount);
  std::vector<float> values(samples.size());
  for (int p = 0; p < kPlotCount; ++p) {
    const PlotFigures figures = Plot_Figures(p, samples);
    for (std::size_t i = 0; i < samples.size(); ++i) values[i] = Plot_Value(p, samples[i]);
    if (split[p]) {
      ImGui::TextUnformatted(Plot_Label(p));
      ImGui::TextUnformatted(captions[p].c_str() + std::strlen(Plot_Label(p)) + 2);
    } else {
      ImGui::TextUnformatted(captions[p].c_str());
    }
    ImGui::PushID(p);
    // Scaled from 0 to the largest value, as the captions say.
    static const float kNoValue = 0;
    ImGui::PlotLines("##chart", values.empty() ? &kNoValue : values.data(),
                     static_cast<int>(values.size()), 0, nullptr, 0,
                     figures.largest > 0 ? figures.largest : 1,
                     ImVec2(ImGui::GetContentRegionAvail().x, chart));
    ImGui::PopID();
  }
  const bool reset = profile && ProfileSection_Draw(*profile);
  ImGui::End();
  return reset;
}
