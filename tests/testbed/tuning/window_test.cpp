// The settings in the window, frame by frame through the core's update
// against the fake window library: "physics.txt" at start-up and while the
// program runs, the panel's keys and F6, rewinding past a change, and a
// tuned session saved with F8 that chamber-sim's schedule reproduces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/replay/replay_window.h"
#include "sandbox/sandbox.h"
#include "tests/session/replay_fixtures.h"
#include "testbed/tuning/tuning_window.h"
#include "tests/testbed/program_fixture.h"

namespace {

using namespace replay_fixtures;
using namespace Veruruve::Tuning;

class TuningWindow : public ProgramTest {
 protected:
  // The scene's start-up; its console lines.
  std::string start() {
    ::testing::internal::CaptureStdout();
    ProgramTest::start();
    return consoleLines(::testing::internal::GetCapturedStdout());
  }
  // Only the tuning's own lines (the scene logs its labels too).
  static std::string consoleLines(const std::string& all) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < all.size()) {
      std::size_t end = all.find('\n', begin);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(begin, end - begin);
      if (line.rfind("physics.txt", 0) == 0) kept += line + "\n";
      begin = end + 1;
    }
    return kept;
  }
  std::string tapCaptured(std::set<int> keys) {
    ::testing::internal::CaptureStdout();
    tap(keys);
    return consoleLines(::testing::internal::GetCapturedStdout());
  }
  const Settings& settings() const { return sandbox.world.settings; }
  const VolumeSphere& ball() const {
    return static_cast<const VolumeSphere&>(*sandbox.world.objects[0]);
  }
};

TEST_F(TuningWindow, WithoutTheFileNothingChanges) {
  EXPECT_EQ(start(), "");
  EXPECT_TRUE(allDefault(settings()));
  for (int i = 0; i < 40; ++i) frame({});
  EXPECT_TRUE(Tuning_StatusLines().empty());
  EXPECT_TRUE(Live_StatusLines().empty());
  EXPECT_FALSE(exists("physics.txt"));
}

TEST_F(TuningWindow, TheFileAtStartUpSetsTheBallAndNamesEachValue) {
  writeFile("physics.txt", "# bouncy\ngravity 0.03\nradius 0.05\n");
  EXPECT_EQ(start(),
            "physics.txt: gravity 0.03 (was 0.02)\n"
            "physics.txt: radius 0.05 (was 0.02)\n");
  EXPECT_EQ(settings().gravity, 0.03f);
  EXPECT_EQ(ball().radius, 0.05f);
  EXPECT_EQ(Tuning_StatusLines(), std::vector<std::string>{"Physics: gravity 0.03 radius 0.05"});
  tap({'B'});
  EXPECT_EQ(static_cast<const VolumeSphere&>(*sandbox.world.objects.back()).radius, 0.05f);

  // A bad file at the next start-up (F11): one line, the defaults.
  writeFile("physics.txt", "gravity 0.03\nradius big\n");
  Sandbox_Destroy();
  EXPECT_EQ(start(),
            "physics.txt: line 2: bad value 'big' for radius (a number from 1.17549435e-38 "
            "to 1000); the settings in force stay\n");
  EXPECT_TRUE(allDefault(settings()));
  EXPECT_EQ(ball().radius, 0.02f);
}

TEST_F(TuningWindow, PanelKeysChangeTheSelectedValueAndF6SavesThem) {
  start();
  tap({GLFW_KEY_F5});
  EXPECT_TRUE(tuningWindow.panel);
  EXPECT_EQ(tuningWindow.selected, kGravity);
  tap({'='});
  EXPECT_EQ(settings().gravity, 0.022f);
  tap({'-', GLFW_KEY_LSHIFT});
  EXPECT_EQ(settings().gravity, 0.0217822f) << "divided by 1.01";
  tap({GLFW_KEY_BACKSPACE});
  EXPECT_EQ(settings().gravity, 0.02f);
  // Shift+Tab from the first row wraps to the last (friction), then goes up
  // through transfer, recovery and reflection to radius.
  for (int i = 0; i < 5; ++i) tap({GLFW_KEY_TAB, GLFW_KEY_RSHIFT});
  EXPECT_EQ(tuningWindow.selected, kRadius);
  tap({'+'});
  EXPECT_EQ(settings().radius, 0.022f);
  EXPECT_EQ(ball().radius, settings().radius) << "the ball takes the radius at once";
  tap({GLFW_KEY_TAB, GLFW_KEY_LSHIFT});  // mass
  tap({GLFW_KEY_TAB, GLFW_KEY_LSHIFT});  // passes
  tap({'='});
  EXPECT_EQ(settings().passes, 5);
  EXPECT_EQ(tuningWindow.selected, kPasses);
  EXPECT_TRUE(Tuning_StatusLines().empty()) << "the panel shows the values";

  EXPECT_EQ(tapCaptured({GLFW_KEY_F6}), "physics.txt written\n");
  Settings back;
  std::string error;
  ASSERT_TRUE(parseSettingsFile(readFile("physics.txt"), &back, &error)) << error;
  EXPECT_TRUE(changedSettings(back, settings()).empty());
  // What F6 wrote is in force already: no change is read back from it.
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 60; ++i) frame({});
  EXPECT_EQ(consoleLines(::testing::internal::GetCapturedStdout()), "");

  tap({GLFW_KEY_F5});
  EXPECT_FALSE(tuningWindow.panel);
  EXPECT_EQ(Tuning_StatusLines(), std::vector<std::string>{"Physics: passes 5 radius 0.022"});
  // Hidden, the panel's keys do nothing.
  tap({'='});
  EXPECT_EQ(settings().passes, 5);
}

// = then - (or the keypad's + then -, or - then =) gives back exactly the
// value the first step started from, however many steps and of whatever
// size; a change made meanwhile by other means is not undone.
TEST_F(TuningWindow, AStepBackGivesTheValueBeforeTheStep) {
  start();
  tap({GLFW_KEY_F5});
  for (int i = 0; i < 3; ++i) tap({GLFW_KEY_TAB});  // restitution
  tap({'='});
  EXPECT_EQ(settings().restitution, 0.1925f);
  tap({'-'});
  EXPECT_EQ(settings().restitution, 0.175f) << "not 0.17325";
  struct Sequence {
    std::vector<std::set<int>> there;  // steps away, then the same steps back in reverse
    std::vector<std::set<int>> back;
  };
  const std::set<int> up = {'='}, down = {'-'}, kpUp = {GLFW_KEY_KP_ADD},
                      kpDown = {GLFW_KEY_KP_SUBTRACT}, fineUp = {'+', GLFW_KEY_LSHIFT},
                      fineDown = {'-', GLFW_KEY_RSHIFT};
  const Sequence sequences[] = {
      {{up, up, up}, {down, down, down}},
      {{kpUp, kpUp}, {kpDown, kpDown}},
      {{fineUp, up, fineUp}, {fineDown, down, fineDown}},
      {{down, fineDown, down}, {up, fineUp, up}},
  };
  for (const char* start : {"0.175", "0.0686752", "0.999999", "0.0751351"}) {
    for (const Sequence& s : sequences) {
      Settings from = settings();
      from.restitution = std::strtof(start, nullptr);
      Tuning_Apply(from);
      for (const std::set<int>& keys : s.there) tap(keys);
      EXPECT_NE(settings().restitution, from.restitution);
      for (const std::set<int>& keys : s.back) tap(keys);
      EXPECT_EQ(settings().restitution, from.restitution) << start;
    }
  }
  // Changed by other means between the steps: - steps down from there.
  tap({'='});
  Settings other = settings();
  other.restitution = 0.5f;
  Tuning_Apply(other);
  tap({'-'});
  EXPECT_EQ(settings().restitution, steppedValue(kRestitution, 0.5f, false, false));
}

TEST_F(TuningWindow, F6ThatCannotWriteSaysWhyAndKeepsWhatIsThere) {
  // A directory of that name: neither read nor replaced, whoever runs it.
  ASSERT_EQ(mkdir("physics.txt", 0755), 0);
  EXPECT_EQ(start(), "physics.txt: cannot read it: Is a directory; the settings in force stay\n");
  tap({GLFW_KEY_F5});
  tap({'='});
  EXPECT_EQ(tapCaptured({GLFW_KEY_F6}), "physics.txt not written: Is a directory\n");
  struct stat info;
  ASSERT_EQ(stat("physics.txt", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(TuningWindow, AChangeOfTheFileWhileRunningAppliesFromTheNextStep) {
  start();
  for (int i = 0; i < 5; ++i) frame({});
  writeFile("physics.txt", "restitution 0.5\npasses 6\n");
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 100 && settings().restitution != 0.5f; ++i) frame({});
  EXPECT_EQ(consoleLines(::testing::internal::GetCapturedStdout()),
            "physics.txt: restitution 0.5 (was 0.175)\n"
            "physics.txt: passes 6 (was 4)\n");
  // A bad rewrite leaves the values in force.
  writeFile("physics.txt", "restitution 0.7\nspeed 2\n");
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 100; ++i) frame({});
  EXPECT_EQ(consoleLines(::testing::internal::GetCapturedStdout()),
            "physics.txt: line 2: unknown setting 'speed'; the settings in force stay\n");
  EXPECT_EQ(settings().restitution, 0.5f);
  // Removed: the defaults.
  std::remove("physics.txt");
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 100; ++i) frame({});
  EXPECT_EQ(consoleLines(::testing::internal::GetCapturedStdout()),
            "physics.txt: restitution 0.175 (was 0.5)\n"
            "physics.txt: passes 4 (was 6)\n");
}

// A bad file is shown in the window, with the chamber files' problems, for
// as long as it is in the way; a good file or none shows nothing.
TEST_F(TuningWindow, ABadFileIsShownInTheWindowUntilAGoodOneIsRead) {
  writeFile("physics.txt", "gravity 0.03 # lighter\n");
  EXPECT_EQ(start(), "physics.txt: gravity 0.03 (was 0.02)\n");
  for (int i = 0; i < 5; ++i) frame({});
  EXPECT_TRUE(Live_StatusLines().empty());

  const std::string bad = "physics.txt: line 1: unknown setting 'speed'; the settings in force stay";
  writeFile("physics.txt", "speed 2\n");
  for (int i = 0; i < 100 && Live_StatusLines().empty(); ++i) frame({});
  EXPECT_EQ(Live_StatusLines(), std::vector<std::string>{bad});
  EXPECT_EQ(settings().gravity, 0.03f);
  for (int i = 0; i < 5; ++i) frame({});
  EXPECT_EQ(Live_StatusLines(), std::vector<std::string>{bad}) << "shown while the file is bad";

  writeFile("physics.txt", "gravity 0.04\n");
  for (int i = 0; i < 100 && settings().gravity != 0.04f; ++i) frame({});
  EXPECT_TRUE(Live_StatusLines().empty()) << "a good file takes the line away";

  // Bad at a start-up (F11): shown from the first frame; removed: gone.
  writeFile("physics.txt", "gravity\n");
  Sandbox_Destroy();
  start();
  EXPECT_EQ(Live_StatusLines(), std::vector<std::string>{
                                    "physics.txt: line 1: expected NAME VALUE, gravity has no value; "
                                    "the settings in force stay"});
  std::remove("physics.txt");
  for (int i = 0; i < 100 && !Live_StatusLines().empty(); ++i) frame({});
  EXPECT_TRUE(Live_StatusLines().empty());
}

TEST_F(TuningWindow, RewindingPastAChangeShowsTheOldValuesAndResumingForgetsIt) {
  start();
  for (int i = 0; i < 10; ++i) frame({});
  tap({GLFW_KEY_F5});
  tap({'='});  // gravity 0.022 from about step 12
  for (int i = 0; i < 10; ++i) frame({});
  tap({'P'});
  EXPECT_EQ(settings().gravity, 0.022f);
  tap({',', GLFW_KEY_LSHIFT});
  tap({',', GLFW_KEY_LSHIFT});
  EXPECT_EQ(settings().gravity, 0.02f) << "rewound before the change";
  tap({'.', GLFW_KEY_LSHIFT});
  tap({'.', GLFW_KEY_LSHIFT});
  EXPECT_EQ(settings().gravity, 0.022f);
  tap({',', GLFW_KEY_LSHIFT});
  tap({',', GLFW_KEY_LSHIFT});
  tap({'P'});
  for (int i = 0; i < 5; ++i) frame({});
  EXPECT_EQ(settings().gravity, 0.02f);
  EXPECT_TRUE(replay.log.settingChanges.empty()) << "the later change is forgotten";

  // A radius set in a rewound view stays with that state, balls and all.
  for (int i = 0; i < 30; ++i) frame({});
  tap({'P'});
  tap({',', GLFW_KEY_LSHIFT});
  for (int i = 0; i < 9; ++i) tap({GLFW_KEY_TAB});  // radius
  tap({'='});
  const float radius = settings().radius;
  EXPECT_EQ(ball().radius, radius);
  tap({',', GLFW_KEY_LSHIFT});

  EXPECT_EQ(ball().radius, 0.02f);
  tap({'.', GLFW_KEY_LSHIFT});
  EXPECT_EQ(settings().radius, radius);
  EXPECT_EQ(ball().radius, radius);
}

TEST_F(TuningWindow, AChangeInARewoundViewAppliesFromThereAndF8HoldsIt) {
  start();
  for (int i = 0; i < 30; ++i) frame({});
  tap({'P'});
  tap({',', GLFW_KEY_LSHIFT});
  const std::uint64_t edited = replay.history.current;
  ASSERT_LT(edited, replay.history.newest);
  tap({GLFW_KEY_F5});
  // Putting a value back to what it is changes nothing: the states stay.
  for (int i = 0; i < 9; ++i) tap({GLFW_KEY_TAB});  // radius, at its default
  tap({GLFW_KEY_BACKSPACE});
  ASSERT_EQ(replay.history.newest, edited + 10);
  for (int i = 0; i < 5; ++i) tap({GLFW_KEY_TAB});  // past the three shares and friction, round to gravity
  tap({'='});
  EXPECT_EQ(replay.history.newest, edited) << "the later states ran with the old gravity";
  tap({'.'});
  EXPECT_EQ(replay.history.current, edited);
  EXPECT_EQ(settings().gravity, 0.022f) << "the change stays in force";
  for (int i = 0; i < 3; ++i) tap({'O'});
  EXPECT_EQ(settings().gravity, 0.022f);
  tap({',', GLFW_KEY_LSHIFT});
  tap({'.', GLFW_KEY_LSHIFT});
  EXPECT_EQ(settings().gravity, 0.022f) << "back at the newest state, after the change";
  ::testing::internal::CaptureStdout();
  tap({GLFW_KEY_F8});
  ::testing::internal::GetCapturedStdout();

  const std::string text = readFile("replay-0001.txt");
  EXPECT_NE(text.find("\n--steps " + std::to_string(edited + 3) + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("--set gravity=0.0219999999@" + std::to_string(edited + 1) + "\n"),
            std::string::npos)
      << text;
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile("replay-0001.txt", &options, &error)) << error;
  ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
  EXPECT_TRUE(readFile("replay-0001.csv") == simulate(options, rooms));
}

TEST_F(TuningWindow, ATunedSessionSavedWithF8IsReproducedBitForBit) {
  writeFile("physics.txt", "radius 0.03\nmass 4\n");
  start();
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_UP});
  tap({GLFW_KEY_F5});
  tap({'='});  // gravity
  tap({'B'});
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_LEFT});
  tap({GLFW_KEY_TAB});
  tap({GLFW_KEY_TAB});
  tap({GLFW_KEY_TAB});
  tap({'-'});  // restitution
  for (int i = 0; i < 4; ++i) tap({GLFW_KEY_TAB});
  tap({'-'});  // passes
  tap({GLFW_KEY_TAB});
  tap({'+'});  // mass: every ball at once
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_DOWN});
  tap({'P'});
  ::testing::internal::CaptureStdout();
  tap({GLFW_KEY_F8});
  ::testing::internal::GetCapturedStdout();

  const std::string text = readFile("replay-0001.txt");
  EXPECT_NE(text.find("\n--set mass=4\n--set radius=0.0299999993\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--set gravity=0.0219999999@"), std::string::npos) << text;
  EXPECT_NE(text.find("--set passes=3@"), std::string::npos) << text;
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile("replay-0001.txt", &options, &error)) << error;
  ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
  EXPECT_EQ(options.settings.size(), 6u);
  const std::string csv = readFile("replay-0001.csv");
  EXPECT_TRUE(csv == simulate(options, rooms));

  // Played back in the window: the same trajectory, and the panel's keys
  // change nothing there.
  Sandbox_Destroy();
  sandbox = SandboxState();
  instruments = InstrumentsState();
  replay = ReplayWindowState();
  tuningWindow = TuningWindowState();
  writeFile("physics.txt", "gravity 0.05\n");  // not read in playback
  ASSERT_TRUE(Replay_LoadPlayback("replay-0001.txt", &error)) << error;
  start();
  tap({GLFW_KEY_F5});
  for (int i = 0; i < 400 && !Instruments_Paused(); ++i) frame({'='});
  ASSERT_TRUE(Instruments_Paused());
  EXPECT_TRUE(Replay_CsvText(replay.log, options.steps) == csv);
}

}  // namespace
