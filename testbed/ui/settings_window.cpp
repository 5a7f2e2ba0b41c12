// The physics settings window (F5): a slider, an exact-value field and a
// reset per setting; reset all, save and reload under them.
#include <algorithm>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "testbed/ui/ui.h"

using namespace Veruruve::Tuning;

namespace {

const ImVec4 kProblemColour(1, 0.4f, 0.4f, 1);
const ImU32 kSelectedRowColour = IM_COL32(90, 90, 20, 160);

// Settings whose range spans several decades get a logarithmic slider, so
// that the default sits where a hand can move it.
bool logarithmic(const SettingInfo& info) { return info.highest / 100 > 1 && info.lowest >= 0; }

// The slider of setting s: true with the new value when it was moved.
bool slider(int s, float current, float* moved) {
  const SettingInfo& info = settingInfo(s);
  ImGui::SetNextItemWidth(-1);
  if (info.integer) {
    int v = static_cast<int>(current);
    if (!ImGui::SliderInt("##slider", &v, static_cast<int>(info.lowest),
                          static_cast<int>(info.highest), "%d", ImGuiSliderFlags_AlwaysClamp))
      return false;
    *moved = static_cast<float>(v);
    return *moved != current;
  }
  float v = current;
  ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp;
  if (logarithmic(info)) flags |= ImGuiSliderFlags_Logarithmic;
  if (!ImGui::SliderFloat("##slider", &v, static_cast<float>(info.lowest),
                          static_cast<float>(info.highest), "%.6g", flags))
    return false;
  // The logarithmic slider's arithmetic can land a hair outside the range
  // (below a least value of 2^-126, into the subnormals): the range's ends
  // hold, as --set holds them.
  v = std::min(std::max(v, static_cast<float>(info.lowest)), static_cast<float>(info.highest));
  // A range open at its lowest end never takes that end.
  if (info.lowestExcluded && !(v > info.lowest)) return false;
  *moved = v;
  return v != current;
}

}  // namespace

SettingsWindowActions SettingsWindow_Draw(bool* open, SettingsWindowState& state,
                                          const Settings& settings, int selected,
                                          bool changesAllowed, const UiRect& firstPlace) {
  SettingsWindowActions actions;
  actions.next = settings;
  ImGui::SetNextWindowPos(ImVec2(firstPlace.left, firstPlace.top), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(
      ImVec2(firstPlace.right - firstPlace.left, firstPlace.bottom - firstPlace.top),
      ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Physics settings (F5)", open)) {
    ImGui::End();
    return actions;
  }
  if (!changesAllowed) ImGui::TextUnformatted("A replay is playing: its file gives the settings.");
  if (!state.problem.empty()) ImGui::TextColored(kProblemColour, "%s", state.problem.c_str());

  ImGui::BeginDisabled(!changesAllowed);
  const ImGuiTableFlags tableFlags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg;
  if (ImGui::BeginTable("settings", 5, tableFlags)) {
    ImGui::TableSetupColumn("setting", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("changed", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("slider", ImGuiTableColumnFlags_WidthStretch, 3);
    ImGui::TableSetupColumn("exact", ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn("reset", ImGuiTableColumnFlags_WidthFixed);
    for (int s = 0; s < kSettingCount; ++s) {
      ImGui::PushID(s);
      ImGui::TableNextRow();
      if (s == selected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSelectedRowColour);
      const float current = settingValue(settings, s);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(settingInfo(s).name);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(isDefault(settings, s) ? " " : "*");
      ImGui::TableNextColumn();
      float moved = current;
      if (slider(s, current, &moved)) {
        setSettingValue(actions.next, s, moved);
        actions.change = true;
      }
      const ImVec2 low = ImGui::GetItemRectMin(), high = ImGui::GetItemRectMax();
      state.sliders[s] = {low.x, low.y, high.x, high.y};
      ImGui::TableNextColumn();
      ImGui::SetNextItemWidth(-1);
      const std::string shown = formatValue(s, current);
      if (ImGui::InputTextWithHint("##exact", shown.c_str(), &state.fields[s],
                                   ImGuiInputTextFlags_EnterReturnsTrue |
                                       ImGuiInputTextFlags_CharsNoBlank)) {
        float exact = 0;
        std::string why;
        if (parseValue(s, state.fields[s], &exact, &why)) {
          setSettingValue(actions.next, s, exact);
          actions.change = true;
          state.problem.clear();
        } else {
          state.problem = why;
        }
        state.fields[s].clear();
      }
      ImGui::TableNextColumn();
      ImGui::BeginDisabled(isDefault(settings, s));
      if (ImGui::SmallButton("reset")) {
        setSettingValue(actions.next, s, settingValue(kDefaultSettings, s));
        actions.change = true;
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::BeginDisabled(allDefault(settings));
  if (ImGui::Button("Reset all")) {
    actions.next = kDefaultSettings;
    actions.change = true;
  }
  ImGui::EndDisabled();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ImGui::Button("Save (F6)")) actions.save = true;
  ImGui::SameLine();
  ImGui::BeginDisabled(!changesAllowed);
  if (ImGui::Button("Reload")) actions.reload = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::TextDisabled("%s", kSettingsFileName);
  ImGui::End();
  // A change to the values they already have is none.
  if (actions.change && changedSettings(settings, actions.next).empty()) actions.change = false;
  if (!changesAllowed) actions.change = actions.reload = false;
  return actions;
}
