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

// What the slider shows: the value in force, exactly as --set reads it back
// (not rounded to a few digits), and its unit. A format string with the
// value already in it, so ImGui prints it as it is.
std::string shownValue(int s, float current) {
  std::string text = formatValue(s, current) + " " + SettingSlider_Of(s).unit;
  std::string escaped;
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

// The slider of setting s: true with the new value when it was moved. A
// Ctrl+click does not move it: it asks for the exact-value field instead.
bool slider(int s, float current, float* moved, SettingsWindowState& state) {
  const SettingInfo& info = settingInfo(s);
  const SettingSlider& range = SettingSlider_Of(s);
  // ImGui's own text entry (Ctrl+click, Enter) would read the value with
  // its own parser; the exact-value field reads it as --set does.
  ImGuiSliderFlags flags = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput |
                           ImGuiSliderFlags_NoRoundToFormat;
  if (range.logarithmic) flags |= ImGuiSliderFlags_Logarithmic;
  const std::string format = shownValue(s, current);
  ImGui::SetNextItemWidth(-1);
  bool changed = false;
  float v = current;
  if (info.integer) {
    int whole = static_cast<int>(current);
    changed = ImGui::SliderInt("##slider", &whole, static_cast<int>(range.lowest),
                               static_cast<int>(range.highest), format.c_str(), flags);
    v = static_cast<float>(whole);
  } else {
    changed = ImGui::SliderFloat("##slider", &v, static_cast<float>(range.lowest),
                                 static_cast<float>(range.highest), format.c_str(), flags);
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s (Ctrl+click: an exact value)", range.tip);
  if (ImGui::IsItemActivated() && ImGui::GetIO().KeyCtrl) state.fieldToEnter = s;
  // Until the field takes the keyboard, the press that asked for it moves
  // nothing.
  if (!changed || ImGui::GetIO().KeyCtrl || state.fieldToEnter == s) return false;
  // The logarithmic slider's arithmetic can land a hair outside its range:
  // the slider's ends hold, which lie within the accepted range.
  v = std::min(std::max(v, static_cast<float>(range.lowest)), static_cast<float>(range.highest));
  // A range open at its lowest end never takes that end.
  if (info.lowestExcluded && !(v > info.lowest)) return false;
  *moved = v;
  return v != current;
}

// The exact-value field of setting s: true with its value read as --set
// reads it when Enter was pressed in it. Left without Enter (a click
// elsewhere, Escape), it shows the value in force again.
bool exactField(int s, float current, SettingsWindowState& state, float* exact) {
  ImGui::SetNextItemWidth(-1);
  if (state.fieldToEnter == s) ImGui::SetKeyboardFocusHere();
  const std::string shown = formatValue(s, current);
  const bool entered = ImGui::InputTextWithHint(
      "##exact", shown.c_str(), &state.fields[s],
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CharsNoBlank);
  if (state.fieldToEnter == s && ImGui::IsItemActive()) state.fieldToEnter = -1;
  if (!entered) {
    if (ImGui::IsItemDeactivated()) state.fields[s].clear();
    return false;
  }
  std::string why;
  const bool read = parseValue(s, state.fields[s], exact, &why);
  state.problem = read ? std::string() : why;
  state.fields[s].clear();
  return read;
}

// The name of the longest setting, a slider and a field that show a value
// with its unit, and the reset button: the narrowest the rows read whole.
float leastWidth() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float value = ImGui::CalcTextSize("0.0123456789 mass units").x + 2 * style.FramePadding.x;
  return ImGui::CalcTextSize("overcorrection *").x + value * 1.6f +
         ImGui::CalcTextSize("reset").x + 6 * style.CellPadding.x + 2 * style.WindowPadding.x +
         style.ScrollbarSize;
}

}  // namespace

SettingsWindowActions SettingsWindow_Draw(bool* open, SettingsWindowState& state,
                                          const Settings& settings, int selected,
                                          bool changesAllowed, const UiRect& firstPlace) {
  SettingsWindowActions actions;
  actions.next = settings;
  Ui_PlaceNextWindow("Physics settings (F5)", firstPlace, leastWidth());
  if (!ImGui::Begin("Physics settings (F5)", open)) {
    ImGui::End();
    return actions;
  }
  // No widget here is entered by Tab: Tab selects the setting the keys change.
  ImGui::PushAllowKeyboardFocus(false);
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
      if (s == selected) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSelectedRowColour);
        // A row newly selected (Tab) is brought into view: the key changes
        // a setting that shows.
        if (state.scrolledTo != selected) {
          ImGui::SetScrollHereY(0.5f);
          state.scrolledTo = selected;
        }
      }
      const float current = settingValue(settings, s);
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted(settingInfo(s).name);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(isDefault(settings, s) ? " " : "*");
      ImGui::TableNextColumn();
      float moved = current;
      if (slider(s, current, &moved, state)) {
        setSettingValue(actions.next, s, moved);
        actions.change = true;
      }
      const ImVec2 low = ImGui::GetItemRectMin(), high = ImGui::GetItemRectMax();
      state.sliders[s] = {low.x, low.y, high.x, high.y};
      ImGui::TableNextColumn();
      float exact = 0;
      if (exactField(s, current, state, &exact)) {
        setSettingValue(actions.next, s, exact);
        actions.change = true;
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
  ImGui::PopAllowKeyboardFocus();
  ImGui::End();
  // A change to the values they already have is none.
  if (actions.change && changedSettings(settings, actions.next).empty()) actions.change = false;
  if (!changesAllowed) actions.change = actions.reload = false;
  return actions;
}
