// The view in a session's record: runs of the views the window showed, the
// view lines of the replay text, and reading them back step by step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/session/replay_fixtures.h"

namespace {

using namespace replay_fixtures;

// A few distinct views, told apart by one part each.
ViewSample viewNumber(int n) {
  ViewSample view;
  view.angles = vec3f(0, static_cast<float>(10 * n), 0);
  return view;
}

// The view lines of a replay text (every line from the first "--view-").
std::string viewLines(const std::string& text) {
  const std::size_t first = text.find("--view-");
  return first == std::string::npos ? "" : text.substr(first);
}

// A log of steps physics steps of a still ball.
SessionLog logOfSteps(TestWorld& test, int steps) {
  SessionLog log;
  SessionLog_Begin(log, test.world);
  for (int i = 0; i < steps; ++i) {
    SessionLog_BeforeStep(log, test.world);
    SessionLog_AfterStep(log, test.world);
  }
  return log;
}

const std::string kFrame = "--view-frame 1,0,0,0,1,0,0,0,1@0:5\n";
const std::string kDebug = "--view-debug 0,0,0@0:5\n";

TEST(ViewRecord, EqualViewsOfConsecutiveStepsAreOneRunAndARepeatedStepKeepsItsLastView) {
  struct Note {
    std::uint64_t step;
    int view;
  };
  const struct {
    const char* what;
    std::vector<Note> notes;
    const char* angles;  // the --view-angles lines expected
  } cases[] = {
      {"one view throughout", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       "--view-angles 0,10,0@0:5\n"},
      {"the view turns at step 3", {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}},
       "--view-angles 0,10,0@0:2\n--view-angles 0,20,0@3:5\n"},
      {"paused at step 2, turned: the last view of the step counts",
       {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 3}},
       "--view-angles 0,10,0@0:1\n--view-angles 0,30,0@2:5\n"},
      {"rewound to step 1 and turned there, forward again unchanged",
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {1, 2}, {2, 1}},
       "--view-angles 0,10,0@0:0\n--view-angles 0,20,0@1:1\n--view-angles 0,10,0@2:5\n"},
      {"turned back to what it was: the runs join again",
       {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {2, 1}},
       "--view-angles 0,10,0@0:5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWorld test;
    SessionLog log = logOfSteps(test, 5);
    for (const Note& note : c.notes) SessionLog_NoteView(log, note.step, viewNumber(note.view));
    const std::string text = viewLines(Replay_OptionsText(log, 5, "0.ctr"));
    EXPECT_EQ(text, c.angles + kFrame + kDebug);
  }
}

TEST(ViewRecord, TheRecordStopsWhereTheSessionsStepsStopAndTruncationDropsTheRest) {
  TestWorld test;
  SessionLog log = logOfSteps(test, 4);
  for (std::uint64_t step = 0; step <= 6; ++step) SessionLog_NoteView(log, step, viewNumber(1));
  ASSERT_FALSE(log.views.empty());
  EXPECT_EQ(log.views.back().to, 4u);  // no view of a step never taken
  SessionLog_NoteView(log, 3, viewNumber(2));
  SessionLog_Truncate(log, 2);
  EXPECT_EQ(viewLines(Replay_OptionsText(log, 2, "0.ctr")),
            "--view-angles 0,10,0@0:2\n--view-frame 1,0,0,0,1,0,0,0,1@0:2\n"
            "--view-debug 0,0,0@0:2\n");
  // Saved up to a rewound step: the lines stop there too.
  SessionLog longer = logOfSteps(test, 5);
  for (std::uint64_t step = 0; step <= 5; ++step)
    SessionLog_NoteView(longer, step, viewNumber(static_cast<int>(step)));
  EXPECT_EQ(viewLines(Replay_OptionsText(longer, 1, "0.ctr")),
            "--view-angles 0,0,0@0:0\n--view-angles 0,10,0@1:1\n"
            "--view-frame 1,0,0,0,1,0,0,0,1@0:1\n--view-debug 0,0,0@0:1\n");
  // A session recorded without a window has no view and no view line.
  EXPECT_EQ(viewLines(Replay_OptionsText(logOfSteps(test, 3), 3, "0.ctr")), "");
}

TEST(ViewRecord, ReadBackEveryStepShowsTheViewRecordedAndTheTrajectoryIsUnchanged) {
  Random random(7);
  TestWorld test;
  SessionLog log;
  SessionLog_Begin(log, test.world);
  const int steps = 120;
  std::vector<ViewSample> shown(steps + 1);
  for (int step = 0; step <= steps; ++step) {
    if (step > 0) {
      for (const vec3f& push : randomPushes(random)) {
        test.world.objects[0]->force += push;
        SessionLog_NotePush(log, push);
      }
      SessionLog_BeforeStep(log, test.world);
      Veruruve::Physics::stepPhysics(test.world);
      SessionLog_AfterStep(log, test.world);
    }
    // The view changes in stretches, part by part: runs of every length.
    ViewSample view = step > 0 ? shown[step - 1] : ViewSample();
    if (random.below(4) == 0) view.angles = vec3f(random.unit() * 90, random.unit() * 720, 0);
    if (random.below(3) == 0) view.frame[random.below(9)] = random.unit();
    if (random.below(8) == 0) view.outside = !view.outside;
    if (random.below(5) == 0 || view.outsideDistance == 0)
      view.outsideDistance = 0.05f + random.unit() + 1.0f;  // the window keeps it within 0.05 to 20
    if (!view.outside) view.outsideDistance = 0;
    if (random.below(10) == 0) view.debug[random.below(3)] = random.unit() * 1e-3f;
    shown[step] = view;
    SessionLog_NoteView(log, static_cast<std::uint64_t>(step), view);
  }
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseText(Replay_OptionsText(log, steps, "0.ctr"), "saved", &options,
                                   &error)) << error;
  ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
  for (int step = 0; step <= steps; ++step) {
    SCOPED_TRACE(step);
    const ViewSample& view = shown[step];
    float values[9];
    ASSERT_TRUE(Replay_ViewAt(options, step, kViewAngles, values));
    EXPECT_TRUE(sameBits(vec3f(values[0], values[1], values[2]), view.angles));
    ASSERT_TRUE(Replay_ViewAt(options, step, kViewFrame, values));
    EXPECT_EQ(std::memcmp(values, view.frame, sizeof view.frame), 0);
    EXPECT_EQ(Replay_ViewAt(options, step, kViewOutside, values), view.outside);
    if (view.outside) {
      EXPECT_EQ(values[0], view.outsideDistance);
    }
    ASSERT_TRUE(Replay_ViewAt(options, step, kViewDebug, values));
    EXPECT_EQ(std::memcmp(values, view.debug, sizeof view.debug), 0);
  }
  // chamber-sim reads the view lines and computes the same trajectory.
  EXPECT_TRUE(Replay_CsvText(log, steps) == simulate(options, twoRoomsFile()));
}

TEST(ViewRecord, ViewLinesBeyondTheStepsRunAreKeptAndChangeNothing) {
  // A replay run for fewer steps (--steps on the command line after --args)
  // keeps its view lines: they are never a reason to refuse the run.
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseText("--steps 600\n--view-angles 1,2,3@0:600\n--steps 5\n", "r.txt",
                                   &options, &error)) << error;
  EXPECT_TRUE(SimOptions_Check(options, &error)) << error;
  float values[9];
  ASSERT_TRUE(Replay_ViewAt(options, 5, kViewAngles, values));
  EXPECT_EQ(values[2], 3.0f);
  EXPECT_FALSE(Replay_ViewAt(options, 601, kViewAngles, values));
}

}  // namespace
