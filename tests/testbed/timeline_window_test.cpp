// The timeline's logic: pointer fed through ImGui's io, the state it selects,
// its buttons and the play speed it asks for checked.
#include <imgui_internal.h>

#include "tests/testbed/ui_fixture.h"

namespace {

class TimelineWindowTest : public UiTest {
 protected:
  // Draws the timeline over view; moves view to each step it seeks to and
  // takes each speed it asks for, as the program does; counts the rest.
  std::function<void()> window() {
    return [this] {
      const TimelineActions a = TimelineWindow_Draw(&open, state, view, place);
      if (a.seek) {
        view.current = a.seekTo;
        seeks.push_back(a.seekTo);
      }
      if (a.speedChange) view.speed = a.speed;
      backs += a.back;
      forwards += a.forward;
      playPauses += a.playPause;
    };
  }
  void show() {
    frame(window());
    frame(window());
  }
  // A left-drag from (fromX, y) to (toX, y) over a few frames.
  void drag(float fromX, float toX, float y) {
    input.mouseX = fromX;
    input.mouseY = y;
    frame(window());
    input.mouseButtons[0] = true;
    frame(window());
    for (int i = 1; i <= 4; ++i) {
      input.mouseX = fromX + (toX - fromX) * static_cast<float>(i) / 4;
      frame(window());
    }
    input.mouseButtons[0] = false;
    frame(window());
  }
  // The x of the step slider's grab for the step in view.
  float grabX() {
    show();
    const UiRect& r = state.slider;
    const double share = static_cast<double>(view.current - view.first) /
                         static_cast<double>(view.last - view.first);
    return r.left + 8 + static_cast<float>(share) * (r.right - r.left - 16);
  }

  bool open = true;
  TimelineWindowState state;
  TimelineView view;
  UiRect place{10, 560, 1014, 700};
  std::vector<std::uint64_t> seeks;
  int backs = 0, forwards = 0, playPauses = 0;
};

TEST_F(TimelineWindowTest, DraggingTheSliderShowsTheStatesOnTheWay) {
  // A full history: the states 400 to 3999, the newest in view.
  view.first = view.oldestKept = 400;
  view.last = view.current = 3999;
  const float from = grabX();
  const UiRect r = state.slider;
  drag(from, r.left + (r.right - r.left) / 2, centreY(r));
  ASSERT_GE(seeks.size(), 2u) << "each frame of the drag shows its state";
  for (std::size_t i = 1; i < seeks.size(); ++i) EXPECT_LT(seeks[i], seeks[i - 1]);
  // Half way across: the middle of the kept states, within a pixel's steps.
  const double stepsPerPixel = 3599.0 / static_cast<double>(r.right - r.left);
  EXPECT_NEAR(static_cast<double>(view.current), 2199.5, 2 * stepsPerPixel + 1);

  // Past either end: the oldest or the newest state, nothing beyond.
  drag(grabX(), r.left - 200, centreY(r));
  EXPECT_EQ(view.current, 400u);
  drag(grabX(), r.right + 200, centreY(r));
  EXPECT_EQ(view.current, 3999u);
  EXPECT_EQ(backs + forwards + playPauses, 0) << "dragging presses no button";
}

TEST_F(TimelineWindowTest, AReplaySliderCoversItsStepsWithItsMarks) {
  // A replay of 5000 steps taken over at 4200 and gone on to 4300: the
  // states before 700 are no longer kept.
  view.first = 0;
  view.oldestKept = 700;
  view.last = view.current = 5000;
  view.replay = true;
  view.replayEnd = 5000;
  view.takenOver = true;
  view.takenOverAt = 4200;
  view.current = 4300;
  show();
  const UiRect r = state.slider;
  const double stepsPerPixel = 5000.0 / static_cast<double>(r.right - r.left);
  // Each mark lies where the slider puts its step: a click on it shows
  // that step, within a pixel's steps.
  struct Case {
    float x;
    double step;
    const char* what;
  };
  const Case cases[] = {{state.endMark, 5000, "the end"},
                        {state.takenOverMark, 4200, "the take-over"},
                        {state.goneUntil, 700, "the oldest state kept"}};
  for (const Case& c : cases) {
    ASSERT_GE(c.x, r.left) << c.what;
    click(c.x, centreY(r), window());
    EXPECT_NEAR(static_cast<double>(view.current), c.step, stepsPerPixel + 1) << c.what;
  }
  // Dragged to the right end: the replay's last step, beyond the newest kept.
  drag(grabX(), r.right + 50, centreY(r));
  EXPECT_EQ(view.current, 5000u);
  // To the left end: the slider's first step; the program shows the
  // oldest state kept for it.
  drag(grabX(), r.left - 50, centreY(r));
  EXPECT_EQ(view.current, 0u);
}

TEST_F(TimelineWindowTest, ButtonsAskForTheirActions) {
  view.first = view.oldestKept = 0;
  view.last = view.current = 50;
  show();
  struct Case {
    UiRect TimelineWindowState::*button;
    int* count;
  };
  const Case cases[] = {{&TimelineWindowState::back, &backs},
                        {&TimelineWindowState::playPause, &playPauses},
                        {&TimelineWindowState::forward, &forwards}};
  for (const Case& c : cases) {
    const int before = *c.count;
    const UiRect b = state.*c.button;
    click(centreX(b), centreY(b), window());
    EXPECT_EQ(*c.count, before + 1);
  }
  EXPECT_EQ(backs + forwards + playPauses, 3) << "one action per click";
  EXPECT_TRUE(seeks.empty());
}

TEST_F(TimelineWindowTest, PlaySpeedFromAQuarterToFourTimes) {
  view.last = view.current = 50;
  show();
  const UiRect s = state.speed;
  struct Case {
    float fraction;
    int speed;
    const char* label;
  };
  const Case cases[] = {{1.5f, 2, "4x"}, {-0.5f, -2, "1/4x"}, {0.5f, 0, "1x"}, {0.7f, 1, "2x"}};
  for (const Case& c : cases) {
    drag(centreX(s), s.left + c.fraction * (s.right - s.left), centreY(s));
    EXPECT_EQ(view.speed, c.speed) << c.label;
    EXPECT_EQ(PlaySpeed_Label(view.speed), c.label);
  }
  // Slow motion beyond the slider's slowest ("[" pressed often): named as
  // it is, and left alone until the slider is moved.
  view.speed = -4;
  show();
  EXPECT_EQ(PlaySpeed_Label(view.speed), "1/16x");
  EXPECT_EQ(view.speed, -4);
  EXPECT_TRUE(seeks.empty());
}

}  // namespace
