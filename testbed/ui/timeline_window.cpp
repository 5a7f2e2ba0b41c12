// The timeline: a slider over the kept states (and a replay's steps), the
// buttons that step and play, and the play speed.
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "testbed/ui/ui.h"

namespace {

const ImU32 kEndColour = IM_COL32(255, 210, 60, 255);       // the replay's last step
const ImU32 kTakenOverColour = IM_COL32(90, 200, 255, 255);  // where the user took over
const ImU32 kGoneColour = IM_COL32(0, 0, 0, 140);            // steps no longer kept

UiRect lastItem() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x, max.y};
}

// Where step lies across the slider just drawn, pixels: as ImGui places the
// grab's centre for an integer range.
float stepX(const UiRect& slider, const TimelineView& view, std::uint64_t step) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float padding = 2;  // ImGui's grab padding inside the frame
  const float width = slider.right - slider.left - 2 * padding;
  const double range = static_cast<double>(view.last - view.first);
  const float grab = std::min(width, std::max(width / static_cast<float>(range + 1),
                                              style.GrabMinSize));
  const float usable = width - grab;
  const double share =
      range > 0 ? static_cast<double>(std::min(std::max(step, view.first), view.last) - view.first) / range
                : 0;
  return slider.left + padding + grab / 2 + static_cast<float>(share) * usable;
}

void mark(const UiRect& slider, float x, ImU32 colour) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddLine(ImVec2(x, slider.top - 3), ImVec2(x, slider.bottom + 3), colour, 3);
}

}  // namespace

std::string PlaySpeed_Label(int speed) {
  if (speed >= 0) return std::to_string(1 << std::min(speed, 30)) + "x";
  return "1/" + std::to_string(1 << std::min(-speed, 30)) + "x";
}

TimelineActions TimelineWindow_Draw(bool* open, TimelineWindowState& state,
                                    const TimelineView& view, const UiRect& firstPlace) {
  TimelineActions actions;
  Ui_PlaceNextWindow("Timeline (L)", firstPlace);
  if (!ImGui::Begin("Timeline (L)", open)) {
    ImGui::End();
    return actions;
  }

  // The step slider, across the window.
  std::uint64_t step = view.current, first = view.first, last = view.last;
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::SliderScalar("##step", ImGuiDataType_U64, &step, &first, &last, "Step %llu",
                          ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput) &&
      step != view.current) {
    actions.seek = true;
    actions.seekTo = step;
  }
  state.slider = lastItem();
  state.endMark = state.takenOverMark = state.goneUntil = -1;
  if (view.oldestKept > view.first) {
    state.goneUntil = stepX(state.slider, view, view.oldestKept);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(state.slider.left, state.slider.top),
                                              ImVec2(state.goneUntil, state.slider.bottom),
                                              kGoneColour);
  }
  auto within = [&view](std::uint64_t at) { return at >= view.first && at <= view.last; };
  if (view.replay && within(view.replayEnd)) {
    state.endMark = stepX(state.slider, view, view.replayEnd);
    mark(state.slider, state.endMark, kEndColour);
  }
  if (view.takenOver && within(view.takenOverAt)) {
    state.takenOverMark = stepX(state.slider, view, view.takenOverAt);
    mark(state.slider, state.takenOverMark, kTakenOverColour);
  }

  // The buttons and the speed.
  actions.back = ImGui::ArrowButton("back", ImGuiDir_Left);
  state.back = lastItem();
  ImGui::SameLine();
  actions.playPause = ImGui::Button(view.running ? "Pause" : "Play");
  state.playPause = lastItem();
  ImGui::SameLine();
  actions.forward = ImGui::ArrowButton("forward", ImGuiDir_Right);
  state.forward = lastItem();
  ImGui::SameLine();
  int speed = std::min(std::max(view.speed, kSlowestPlaySpeed), kFastestPlaySpeed);
  const std::string label = "Speed " + PlaySpeed_Label(view.speed);
  ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x));
  if (ImGui::SliderInt("##speed", &speed, kSlowestPlaySpeed, kFastestPlaySpeed, label.c_str(),
                       ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput) &&
      speed != view.speed) {
    actions.speedChange = true;
    actions.speed = speed;
  }
  state.speed = lastItem();

  // What the marks are, under the controls, so that a low window shows the
  // controls and scrolls to these.
  if (view.replay) {
    ImGui::TextColored(ImColor(kEndColour), "| replay ends at step %llu",
                       static_cast<unsigned long long>(view.replayEnd));
    if (view.takenOver) {
      ImGui::TextColored(ImColor(kTakenOverColour), "| taken over at step %llu",
                         static_cast<unsigned long long>(view.takenOverAt));
    }
  }
  if (view.oldestKept > view.first)
    ImGui::TextWrapped("Steps before %llu are no longer kept.",
                       static_cast<unsigned long long>(view.oldestKept));
  ImGui::End();
  return actions;
}
