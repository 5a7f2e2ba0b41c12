// Rewind and replay in the window, driven frame by frame through the core's
// update against the fake window library: the rewind keys, resuming from a
// rewound view, F8's two files, and playing them back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "testbed/testbed.h"
#include "testbed/timeline.h"
#include "sandbox/sandbox.h"
#include "tests/session/replay_fixtures.h"
#include "tests/support/ordinary_user.h"
#include "tests/testbed/program_fixture.h"

namespace {

using namespace replay_fixtures;

class ReplayWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    start();
  }
  std::uint64_t newest() const { return replay.history.newest; }
  std::uint64_t current() const { return replay.history.current; }

  // Starts the program again on a replay file of this text.
  void play(const std::string& text) {
    Sandbox_Destroy();
    resetStates();
    writeFile("replay.txt", text);
    std::string error;
    ASSERT_TRUE(Replay_LoadPlayback("replay.txt", &error)) << error;
    start();
  }
  void runUntilPaused() {
    for (int i = 0; i < 400 && !Instruments_Paused(); ++i) frame({});
    ASSERT_TRUE(Instruments_Paused());
  }
  // Saves with F8 and reads the options back.
  SimOptions saveAndRead() {
    tap({GLFW_KEY_F8});
    SimOptions options;
    std::string error;
    EXPECT_TRUE(SimOptions_ParseFile("replay-0001.txt", &options, &error)) << error;
    EXPECT_TRUE(SimOptions_Check(options, &error)) << error;
    return options;
  }
  // What chamber-sim prints for the first steps of the played file.
  std::string playedFirst(std::uint64_t steps) {
    SimOptions options = replay.playback;
    options.steps = steps;
    return simulate(options, rooms);
  }
};

TEST_F(ReplayWindow, CommaAndPeriodStepThroughTheStatesWhilePaused) {
  for (int i = 0; i < 40; ++i) frame({GLFW_KEY_UP});
  tap({','});  // not paused: nothing
  EXPECT_EQ(current(), newest());
  EXPECT_TRUE(Replay_StatusLines(Instruments_Paused()).empty());

  tap({'P'});
  const std::uint64_t last = newest();
  const std::vector<CollisionSphere> latest = snapshot(sandbox.world);
  EXPECT_EQ(Replay_StatusLines(Instruments_Paused()), std::vector<std::string>{"Step " + std::to_string(last)});
  tap({','});
  EXPECT_EQ(current(), last - 1);
  tap({',', GLFW_KEY_LSHIFT});
  EXPECT_EQ(current(), last - 11);
  EXPECT_EQ(Replay_StatusLines(Instruments_Paused()),
            std::vector<std::string>{"Step " + std::to_string(last - 11) + ", 11 back"});
  // Held keys act once per press; frames go on without steps.
  for (int i = 0; i < 20; ++i) frame({'.', GLFW_KEY_RSHIFT});
  EXPECT_EQ(current(), last - 1);
  frame({});
  tap({'.'});
  EXPECT_EQ(current(), last);
  tap({'.'});  // nothing beyond the newest
  EXPECT_EQ(current(), last);
  EXPECT_TRUE(sameBodies(latest, sandbox.world));
}

TEST_F(ReplayWindow, ResumingOrSteppingFromARewoundViewDropsTheFuture) {
  for (int i = 0; i < 30; ++i) frame({});
  tap({'P'});
  const std::uint64_t last = newest();
  for (int i = 0; i < 5; ++i) tap({','});
  tap({'O'});  // one step from five back
  EXPECT_EQ(newest(), last - 4);
  EXPECT_EQ(current(), last - 4);
  tap({','});
  tap({'P'});  // resumed
  frame({});
  EXPECT_EQ(SessionLog_Steps(replay.log), newest());
  EXPECT_GT(newest(), last - 5);
  EXPECT_LT(newest(), last);
}

TEST_F(ReplayWindow, F8SavesWhatChamberSimReproducesAndPlaybackEndsThere) {
  // Keys in turns, the view turned, two balls shot, a rewind resumed.
  for (int i = 0; i < 30; ++i) frame({GLFW_KEY_UP});
  fake.mouseX += 30;
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_UP, GLFW_KEY_LEFT});
  tap({'B'});
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_RIGHT});
  tap({'P'});
  tap({'B'});  // shot while paused: gone with the rewind
  tap({',', GLFW_KEY_LSHIFT});
  tap({'P'});
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_DOWN});
  tap({'B'});
  for (int i = 0; i < 10; ++i) frame({});
  tap({'P'});
  ::testing::internal::CaptureStdout();
  tap({GLFW_KEY_F8});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Replay saved: replay-0001.txt and replay-0001.csv\n");

  const std::string csv = readFile("replay-0001.csv");
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile("replay-0001.txt", &options, &error)) << error;
  ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
  EXPECT_EQ(options.steps, SessionLog_Steps(replay.log));
  EXPECT_EQ(options.extraBodies.size(), 2u);
  EXPECT_GT(options.pushes.size(), 3u);
  EXPECT_TRUE(csv == simulate(options, rooms));

  // A second save takes the next number.
  tap({GLFW_KEY_F8});
  EXPECT_TRUE(exists("replay-0002.txt") && exists("replay-0002.csv"));

  // Played back: the keys do nothing, it stops at the last step, and the
  // trajectory is the same.
  Sandbox_Destroy();
  sandbox = SandboxState();
  instruments = InstrumentsState();
  replay = ReplayWindowState();
  ASSERT_TRUE(Replay_LoadPlayback("replay-0001.txt", &error)) << error;
  start();
  for (int i = 0; i < 400 && !Instruments_Paused(); ++i) frame({GLFW_KEY_UP, 'B'});
  ASSERT_TRUE(Instruments_Paused());
  EXPECT_EQ(current(), options.steps);
  EXPECT_TRUE(Replay_CsvText(replay.log, options.steps) == csv);
  EXPECT_EQ(sandbox.world.objects.size(), 3u);
  const Volume* ball = sandbox.world.objects[0];
  char row[256];
  std::snprintf(row, sizeof row, "%llu,0,%.9g,%.9g,%.9g,",
                static_cast<unsigned long long>(options.steps), ball->position.x, ball->position.y,
                ball->position.z);
  EXPECT_NE(csv.find(std::string("\n") + row), std::string::npos) << row;
  EXPECT_EQ(Replay_StatusLines(Instruments_Paused()), std::vector<std::string>{"Step " + std::to_string(options.steps) +
                                                           " of " + std::to_string(options.steps) +
                                                           " (replay)"});
  // Rewound and resumed in playback: the file's pushes and balls come again.
  for (int i = 0; i < 4; ++i) tap({',', GLFW_KEY_LSHIFT});
  tap({'P'});
  for (int i = 0; i < 100 && !Instruments_Paused(); ++i) frame({});
  EXPECT_EQ(current(), options.steps);
  EXPECT_TRUE(Replay_CsvText(replay.log, options.steps) == csv);
}

// Boxes shot with Shift+B among balls, a rewind across one of them resumed:
// F8 saves them as --box lines that chamber-sim reproduces, and the window
// plays them back to the same trajectory, rewinds included.
TEST_F(ReplayWindow, BoxesShotAreSavedAndPlayedBack) {
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_UP});
  tap({GLFW_KEY_LSHIFT, 'B'});
  for (int i = 0; i < 15; ++i) frame({GLFW_KEY_LEFT});
  tap({'B'});
  tap({GLFW_KEY_RSHIFT, 'B'});
  for (int i = 0; i < 10; ++i) frame({});
  tap({'P'});
  for (int i = 0; i < 3; ++i) tap({','});
  tap({'P'});
  fake.mouseX += 40;
  for (int i = 0; i < 10; ++i) frame({GLFW_KEY_DOWN});
  tap({GLFW_KEY_LSHIFT, 'B'});
  for (int i = 0; i < 60; ++i) frame({});
  tap({'P'});
  const SimOptions options = saveAndRead();
  std::vector<bool> boxes;
  for (const SimBody& body : options.extraBodies) boxes.push_back(body.box);
  EXPECT_EQ(boxes, (std::vector<bool>{true, false, true, true}));
  const std::string csv = readFile("replay-0001.csv");
  EXPECT_TRUE(csv == simulate(options, rooms));

  play(readFile("replay-0001.txt"));
  runUntilPaused();
  EXPECT_EQ(current(), options.steps);
  EXPECT_TRUE(Replay_CsvText(replay.log, options.steps) == csv);
  for (int i = 0; i < 5; ++i) tap({',', GLFW_KEY_LSHIFT});
  tap({'P'});
  runUntilPaused();
  EXPECT_TRUE(Replay_CsvText(replay.log, options.steps) == csv);
  // The playback takes its boxes from the file alone.
  EXPECT_EQ(Instruments_ShotBoxCount(), 3);
}

// A ball that joined before step J is in the state of step J and after, and
// not in the state of step J - 1. A rewind to each of those, resumed and saved,
// keeps the ball in the replay exactly when it was in the state kept, and
// chamber-sim reproduces the saved trajectory: for a ball shot with B, and
// for one a played-back file adds.
TEST_F(ReplayWindow, ARewindAroundTheStepABallJoinedKeepsItOnlyFromThatStep) {
  auto restart = [&] {
    Sandbox_Destroy();
    sandbox = SandboxState();
    instruments = InstrumentsState();
    replay = ReplayWindowState();
  };
  // Pauses, rewinds to the state of step `to`, resumes for a few steps
  // (until the end, in playback), pauses and saves.
  auto rewindResumeAndSave = [&](std::uint64_t to) {
    if (!Instruments_Paused()) tap({'P'});
    for (int i = 0; i < 100 && current() > to; ++i) tap({','});
    ASSERT_EQ(current(), to);
    tap({'P'});
    for (int i = 0; i < 8 && !Instruments_Paused(); ++i) frame({GLFW_KEY_LEFT});
    for (int i = 0; i < 100 && Replay_Playing() && !Instruments_Paused(); ++i) frame({});
    if (!Instruments_Paused()) tap({'P'});
    tap({GLFW_KEY_F8});
  };
  auto saved = [&](unsigned number, SimOptions* options) {
    std::string error;
    const std::string base = Replay_BaseName(number);
    ASSERT_TRUE(SimOptions_ParseFile(base + ".txt", options, &error)) << error;
    ASSERT_TRUE(SimOptions_Check(*options, &error)) << error;
    EXPECT_TRUE(readFile(base + ".csv") == simulate(*options, rooms)) << "chamber-sim's CSV";
  };

  // The session played back below: a ball shot after a few steps.
  for (int i = 0; i < 12; ++i) frame({GLFW_KEY_UP});
  tap({'B'});
  for (int i = 0; i < 12; ++i) frame({GLFW_KEY_RIGHT});
  tap({'P'});
  tap({GLFW_KEY_F8});
  SimOptions recorded;
  saved(1, &recorded);
  ASSERT_EQ(recorded.extraBodies.size(), 1u);
  const std::uint64_t joined = recorded.extraBodies[0].step;
  ASSERT_GT(joined, 5u);

  unsigned next = 2;
  for (bool playback : {false, true})
    for (int offset : {-1, 0, 1}) {
      SCOPED_TRACE(std::string(playback ? "played back" : "shot") + ", rewound to the join step " +
                   std::to_string(offset));
      std::uint64_t join = joined;
      if (playback) {
        play(readFile("replay-0001.txt"));
        runUntilPaused();
        ASSERT_EQ(current(), recorded.steps);
      } else {
        restart();
        start();
        for (int i = 0; i < 7; ++i) frame({GLFW_KEY_UP});
        tap({'B'});
        ASSERT_EQ(replay.log.joined.size(), 1u);
        join = replay.log.joined[0].step;
        for (int i = 0; i < 6; ++i) frame({GLFW_KEY_DOWN});
      }
      const std::uint64_t to = join + offset;
      rewindResumeAndSave(to);
      SimOptions options;
      saved(next++, &options);
      // A played-back file brings its ball back when the rewind lost it.
      const std::size_t balls = playback || to >= join ? 1 : 0;
      ASSERT_EQ(options.extraBodies.size(), balls);
      if (balls > 0) {
        EXPECT_EQ(options.extraBodies[0].step, join);
      }
      EXPECT_EQ(sandbox.world.objects.size(), 1 + balls);
      if (playback) {
        const std::string csv = readFile(Replay_BaseName(next - 1) + ".csv");
        EXPECT_TRUE(csv == readFile("replay-0001.csv")) << "the file's own trajectory";
      }
    }
}

TEST_F(ReplayWindow, AtTheEndOfAReplayPAndOGoOnLive) {
  play("--steps 40\n--push 0.052,0,0@5:30\n--body 0.3,0.5,0,0,0,0@10\n");
  runUntilPaused();
  ASSERT_EQ(current(), 40u);
  ::testing::internal::CaptureStdout();
  tap({'O'});  // one live step, with no key
  EXPECT_EQ(current(), 41u);
  EXPECT_TRUE(Instruments_Paused());
  EXPECT_EQ(Replay_StatusLines(Instruments_Paused()), std::vector<std::string>{"Step 41"});
  tap({'P'});
  // The arrow keys push again from the first frame, and B shoots.
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_LEFT});
  tap({'B'});
  for (int i = 0; i < 10; ++i) frame({});
  EXPECT_FALSE(Instruments_Paused());  // no second end
  EXPECT_TRUE(Replay_StatusLines(Instruments_Paused()).empty());
  EXPECT_EQ(sandbox.world.objects.size(), 3u);
  tap({'P'});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Replay taken over at step 40\n");

  const SimOptions options = saveAndRead();
  EXPECT_EQ(options.steps, current());
  EXPECT_EQ(options.extraBodies.size(), 2u);
  bool livePush = false;
  for (const SimPush& push : options.pushes) livePush = livePush || push.to > 40;
  EXPECT_TRUE(livePush);
  const std::string csv = readFile("replay-0001.csv");
  EXPECT_TRUE(csv == simulate(options, rooms));
  EXPECT_EQ(csv.rfind(playedFirst(40), 0), 0u) << "the replay's steps come first";
}

TEST_F(ReplayWindow, TTakesAReplayOverAtTheStepInView) {
  const std::string file = "--steps 60\n--push 0.052,0,0@1:60\n--body 0.3,0.5,0,0,0,0@45\n";
  play(file);
  for (int i = 0; i < 10; ++i) frame({});
  tap({'T'});  // running: nothing
  EXPECT_TRUE(Replay_Playing());
  runUntilPaused();
  for (int i = 0; i < 3; ++i) tap({',', GLFW_KEY_LSHIFT});
  ASSERT_EQ(current(), 30u);
  ::testing::internal::CaptureStdout();
  tap({'T'});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Replay taken over at step 30\n");
  EXPECT_FALSE(Replay_Playing());
  EXPECT_EQ(Replay_StatusLines(Instruments_Paused()), std::vector<std::string>{"Step 30, 30 back"});
  tap({'P'});
  for (int i = 0; i < 25; ++i) frame({});
  tap({'P'});

  // The file's push after step 30 and its ball at 45 are gone.
  const SimOptions options = saveAndRead();
  EXPECT_EQ(options.steps, current());
  EXPECT_GT(options.steps, 45u);
  EXPECT_TRUE(options.extraBodies.empty());
  ASSERT_EQ(options.pushes.size(), 1u);
  EXPECT_EQ(options.pushes[0].to, 30u);
  EXPECT_EQ(sandbox.world.objects.size(), 1u);
  const std::string csv = readFile("replay-0001.csv");
  EXPECT_TRUE(csv == simulate(options, rooms));
  EXPECT_EQ(csv.rfind(playedFirst(30), 0), 0u);

  // A reset plays the file again, whole.
  start();
  EXPECT_TRUE(Replay_Playing());
  runUntilPaused();
  EXPECT_EQ(current(), 60u);
  EXPECT_TRUE(Replay_CsvText(replay.log, 60) == playedFirst(60));
}

// A replay of many forces whose starts interleave, on the ball and on a
// ball that joins: played, rewound, taken over and pushed live, its record
// keeps no copy of the file's forces per step (the played steps take them
// from the file), and F8 saves what chamber-sim reproduces.
TEST_F(ReplayWindow, AReplaysForcesAreRecordedAsTheFilesAndSavedBitForBit) {
  std::string file = "--steps 80\n--body 0.3,0.5,0,0,0,0@10\n";
  Random random(3);
  for (int i = 0; i < 300; ++i) {
    const int from = 10 + i % 23, to = from + static_cast<int>(random.below(70));
    char line[128];
    std::snprintf(line, sizeof line, "--force %d:%.9g,%.9g,%.9g@%d:%d\n", i % 2, random.unit() * 1e-3,
                  random.unit() * 1e-3, random.unit() * 1e-3, from, to);
    file += line;
  }
  play(file);
  runUntilPaused();
  ASSERT_EQ(current(), 80u);
  EXPECT_EQ(replay.log.replayedSteps, 80u);
  EXPECT_TRUE(replay.log.pushes.empty());
  tap({',', GLFW_KEY_LSHIFT});
  tap({',', GLFW_KEY_LSHIFT});
  tap({'T'});
  tap({'P'});
  for (int i = 0; i < 15; ++i) frame({GLFW_KEY_UP});
  tap({'P'});
  EXPECT_EQ(replay.log.replayedSteps, 60u);
  EXPECT_LE(replay.log.pushes.size(), SessionLog_Steps(replay.log) - 60);  // the keys' alone

  const SimOptions options = saveAndRead();
  EXPECT_EQ(options.steps, current());
  EXPECT_GT(options.steps, 60u);
  const std::string csv = readFile("replay-0001.csv");
  EXPECT_TRUE(csv == simulate(options, rooms));
  EXPECT_EQ(csv.rfind(playedFirst(60), 0), 0u);
}

TEST_F(ReplayWindow, APlaybackFileIsCheckedWhole) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"--steps 10\n--ctr missing.ctr\n", "bad.txt:2: cannot open container file 'missing.ctr'"},
      {"--steps 10\n--push 1,0,0@4:3\n", "bad.txt:2: bad value"},
      {"--steps 10\n--body 0,0,0,0,0,0@11\n", "bad.txt:2: --body joins before step 11"},
      {"# fine\n--wat 1\n", "bad.txt:2: unknown option '--wat'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile("bad.txt", c.text);
    std::string error;
    EXPECT_FALSE(Replay_LoadPlayback("bad.txt", &error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_FALSE(Replay_Playing());
  }
  std::string many = "--steps 5\n";
  for (int i = 0; i < 65; ++i) many += "--body 0,0.3,0\n";
  writeFile("bad.txt", many);
  std::string error;
  EXPECT_FALSE(Replay_LoadPlayback("bad.txt", &error));
  EXPECT_EQ(error, "bad.txt:66: more than 64 bodies");
}

// As many boxes as Shift+B shoots, beside as many balls as B shoots; a bad
// --box line is named as any bad line is.
TEST_F(ReplayWindow, APlaybackFileHoldsAsManyBoxesAsBalls) {
  std::string error;
  std::string both;
  for (int i = 0; i < 64; ++i) both += "--body 0,0.3,0\n--box 0,0.3,0\n";
  writeFile("bad.txt", both);
  EXPECT_TRUE(Replay_LoadPlayback("bad.txt", &error)) << error;
  replay = ReplayWindowState();
  writeFile("bad.txt", both + "--box 0,0.3,0\n");
  EXPECT_FALSE(Replay_LoadPlayback("bad.txt", &error));
  EXPECT_EQ(error, "bad.txt:129: more than 64 boxes");
  writeFile("bad.txt", "--steps 10\n--box 0,0.3\n");
  EXPECT_FALSE(Replay_LoadPlayback("bad.txt", &error));
  EXPECT_EQ(error.rfind("bad.txt:2: bad value '0,0.3' for --box", 0), 0u) << error;
}

// Both files are written before either is renamed into place: when the
// options file cannot be written, the trajectory written before it goes too,
// and the line names the file and the system's reason.
TEST_F(ReplayWindow, AnOptionsFileThatCannotBeWrittenTakesItsTrajectoryAlong) {
  for (int i = 0; i < 5; ++i) frame({});
  const std::string blocker = "replay-0001.txt." + std::to_string(getpid()) + ".tmp";
  ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
  ::testing::internal::CaptureStdout();
  tap({GLFW_KEY_F8});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Replay not saved: cannot write replay-0001.txt in the working directory: "
            "Is a directory\n");
  EXPECT_FALSE(exists("replay-0001.csv"));
  EXPECT_FALSE(exists("replay-0001.csv." + std::to_string(getpid()) + ".tmp"));
  EXPECT_FALSE(exists("replay-0001.txt"));
  ASSERT_EQ(rmdir(blocker.c_str()), 0);
}

TEST_F(ReplayWindow, AWorkingDirectoryThatCannotBeWrittenGetsOneLine) {
  for (int i = 0; i < 5; ++i) frame({});
  ASSERT_EQ(chmod(".", 0555), 0);
  // Root writes anywhere: the save runs in a child as "nobody" then.
  RunAsOrdinaryUser([&] {
    ::testing::internal::CaptureStdout();
    tap({GLFW_KEY_F8});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Replay not saved: cannot write replay-0001.csv in the working directory: "
              "Permission denied\n");
    EXPECT_FALSE(exists("replay-0001.txt"));
    EXPECT_FALSE(exists("replay-0001.csv"));
  });
  ASSERT_EQ(chmod(".", 0700), 0);
  // The program runs on.
  frame({});
  EXPECT_EQ(current(), newest());
}

}  // namespace

// ---- The timeline's actions --------------------------------------------------

namespace {

TEST_F(ReplayWindow, TheTimelineSeeksStepsAndPlaysThroughTheKeptStates) {
  for (int i = 0; i < 40; ++i) frame({GLFW_KEY_UP});
  const std::uint64_t last = newest();
  const std::vector<CollisionSphere> latest = snapshot(sandbox.world);
  Timeline_Seek(last - 20);
  EXPECT_TRUE(Instruments_Paused()) << "a seek pauses the physics";
  EXPECT_EQ(current(), last - 20);
  Timeline_Seek(last + 100);  // nothing beyond the newest in a live session
  EXPECT_EQ(current(), last);
  EXPECT_TRUE(sameBodies(latest, sandbox.world));
  Timeline_Seek(last - 10);
  Timeline_StepBack();
  EXPECT_EQ(current(), last - 11);
  Timeline_StepForward();
  EXPECT_EQ(current(), last - 10);

  // Play from a rewound view: one kept state a step interval, none
  // forgotten; from the newest the physics goes on.
  Timeline_PlayPause();
  EXPECT_TRUE(Timeline_Running());
  frame({});
  EXPECT_EQ(current(), last - 9);
  EXPECT_EQ(newest(), last);
  EXPECT_TRUE(Instruments_Paused());
  for (int i = 0; i < 9; ++i) frame({});
  EXPECT_FALSE(Instruments_Paused());
  EXPECT_EQ(current(), newest());
  frame({});
  EXPECT_GT(newest(), last);
  Timeline_PlayPause();
  EXPECT_FALSE(Timeline_Running());
  // Forward from the newest takes one step, as O does.
  const std::uint64_t paused = newest();
  Timeline_StepForward();
  frame({});
  EXPECT_EQ(newest(), paused + 1);
  EXPECT_TRUE(Instruments_Paused());

  const SimOptions options = saveAndRead();
  EXPECT_EQ(options.steps, newest());
  EXPECT_TRUE(readFile("replay-0001.csv") == simulate(options, rooms));
}

TEST_F(ReplayWindow, FasterPlayTakesSeveralStepsAFrameEachWithTheKeysPushes) {
  for (int i = 0; i < 5; ++i) frame({});
  Instruments_SetPlaySpeed(2);  // 4x
  std::uint64_t before = newest();
  frame({GLFW_KEY_UP});
  EXPECT_EQ(newest(), before + 4) << "4x: four steps in a stepping frame";
  EXPECT_EQ(Instruments_StatusLines(),
            std::vector<std::string>{"Step rate 4 (4 steps per 16 ms)"});
  for (int i = 0; i < 10; ++i) frame({GLFW_KEY_UP, GLFW_KEY_LEFT});
  tap({'['});  // halves the rate: 2x
  EXPECT_EQ(Instruments_PlaySpeed(), 1);
  before = newest();
  frame({GLFW_KEY_DOWN});
  EXPECT_EQ(newest(), before + 2);
  Instruments_SetPlaySpeed(-2);  // 1/4x
  EXPECT_EQ(instruments.slowMotion, 2);
  EXPECT_EQ(instruments.fastMotion, 0);
  for (int i = 0; i < 10; ++i) frame({GLFW_KEY_RIGHT});
  tap({'P'});
  tap({'O'});  // paused: one step, whatever the speed
  Instruments_SetPlaySpeed(2);  // 4x
  before = newest();
  tap({'O'});
  EXPECT_EQ(newest(), before + 1);

  // Every step had its pushes: chamber-sim computes the same.
  const SimOptions options = saveAndRead();
  EXPECT_EQ(options.steps, newest());
  EXPECT_TRUE(readFile("replay-0001.csv") == simulate(options, rooms));
}

TEST_F(ReplayWindow, TheTimelineSeeksIntoAReplaysLaterSteps) {
  play("--steps 600\n--push 0.052,0,0@5:300\n--body 0.3,0.5,0,0,0,0@10\n");
  tap({'P'});
  ASSERT_LT(current(), 10u);
  Timeline_Seek(450);  // played from the file, a batch a frame
  for (int i = 0; i < 10 && current() < 450; ++i) frame({});
  EXPECT_EQ(current(), 450u);
  EXPECT_TRUE(Instruments_Paused());
  EXPECT_TRUE(Replay_Playing());
  EXPECT_TRUE(Replay_CsvText(replay.log, 450) == playedFirst(450));
  // Beyond its end: its end, still the replay's.
  ::testing::internal::CaptureStdout();
  Timeline_Seek(100000);
  for (int i = 0; i < 10 && current() < 600; ++i) frame({});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Replay ended at step 600\n");
  EXPECT_EQ(current(), 600u);
  EXPECT_TRUE(Replay_Playing());
  Timeline_Seek(100);
  EXPECT_EQ(current(), 100u);
  EXPECT_EQ(newest(), 600u);
}

TEST_F(ReplayWindow, TheTimelineShowsByItselfOnlyBesideAnotherWindow) {
  tap({'P'});
  EXPECT_FALSE(Timeline_Shown()) << "P alone opens no window";
  tap({GLFW_KEY_F1});
  EXPECT_TRUE(Timeline_Shown());
  tap({'L'});
  EXPECT_FALSE(Timeline_Shown());
  tap({'P'});
  tap({'P'});
  EXPECT_FALSE(Timeline_Shown()) << "closed, it stays closed";
  tap({'L'});
  EXPECT_TRUE(Timeline_Shown());
  tap({GLFW_KEY_F1});
  tap({'P'});
  EXPECT_TRUE(Timeline_Shown()) << "L shows it running and alone";
  tap({'L'});
  EXPECT_FALSE(Timeline_Shown());

  // In a replay, beside another window, running or not.
  play("--steps 600\n");
  EXPECT_FALSE(Timeline_Shown());
  tap({GLFW_KEY_F4});
  EXPECT_TRUE(Timeline_Shown());
}

}  // namespace

// ---- The view in the session -------------------------------------------------

namespace {

// The view transform of the frame's render, where the testbed shows a
// replay's view and notes the view shown.
void render(std::map<std::uint64_t, ViewSample>* shown = nullptr) {
  Testbed_BeforeView();
  if (shown) (*shown)[replay.history.current] = Replay_CurrentView();
}

bool sameView(const ViewSample& a, const ViewSample& b) { return ViewSample_Same(a, b); }

TEST_F(ReplayWindow, APlaybackShowsTheViewOfEachStepUntilTheMouseTurnsIt) {
  // Live: the view turned, from outside for a while, farther away, paused
  // and turned on a step, with the debug values moved.
  std::map<std::uint64_t, ViewSample> live;
  // Every frame rendered, a key's too: whether the frame after a key takes
  // a step depends on where the step clock stands.
  const auto tapRendered = [&](int key) {
    frame({key});
    render(&live);
    frame({});
    render(&live);
  };
  for (int i = 0; i < 10; ++i) {
    frame({GLFW_KEY_UP});
    render(&live);
  }
  fake.mouseX += 40;
  fake.mouseY -= 10;
  frame({GLFW_KEY_F7});
  render(&live);
  for (int i = 0; i < 12; ++i) {
    frame({GLFW_KEY_LEFT, 'E'});
    render(&live);
  }
  fake.mouseWheel -= 3;
  tapRendered('P');
  render(&live);
  fake.mouseX -= 25;
  for (int i = 0; i < 20; ++i) {
    frame({});
    render(&live);
  }
  tapRendered('P');
  frame({GLFW_KEY_F7});
  render(&live);
  for (int i = 0; i < 8; ++i) {
    frame({});
    render(&live);
  }
  tapRendered('P');
  render(&live);
  const SimOptions options = saveAndRead();
  for (int part = 0; part < kViewPartCount; ++part)
    EXPECT_FALSE(options.view[part].empty()) << "part " << part;

  // Played back with the pointer elsewhere: every step shows what it showed.
  play(readFile("replay-0001.txt"));
  fake.mouseX = 100;
  fake.mouseY = 400;
  frame({});
  std::uint64_t checked = 0;
  for (int i = 0; i < 400 && !Instruments_Paused(); ++i) {
    render();
    const auto seen = live.find(current());
    ASSERT_NE(seen, live.end()) << current();
    EXPECT_TRUE(sameView(Replay_CurrentView(), seen->second)) << "step " << current();
    checked += 1;
    frame({});
  }
  EXPECT_EQ(checked + 1, options.steps);
  render();
  EXPECT_TRUE(sameView(Replay_CurrentView(), live[options.steps]));

  // Rewound, the earlier steps show their views again.
  tap({',', GLFW_KEY_LSHIFT});
  render();
  EXPECT_TRUE(sameView(Replay_CurrentView(), live[current()])) << current();

  // The mouse turns the view: from then on it is the user's, the file's
  // steps go on.
  ::testing::internal::CaptureStdout();
  fake.mouseX += 20;
  frame({});
  render();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Replay view taken over at step " + std::to_string(current()) + "\n");
  const vec3f turned = sandbox.camera.targetAngles;
  tap({'.'});
  render();
  EXPECT_TRUE(Replay_Playing());
  EXPECT_EQ(sandbox.camera.targetAngles.y, turned.y);
  EXPECT_FALSE(sameView(Replay_CurrentView(), live[current()]));
}

// A seek plays a batch of the file's steps a frame, and draws only the last
// of each: the session taken over after it still says how every step was
// seen, as the file did.
TEST_F(ReplayWindow, ATakeOverAfterASeekKeepsTheViewOfEveryStep) {
  play("--steps 600\n--push 0.052,0,0@5:300\n--view-angles -20,35,0@0:200\n"
       "--view-angles 10,-5,0@201:600\n--view-outside 0.4@100:350\n"
       "--view-debug 0,0.01,0@0:600\n");
  const SimOptions file = replay.playback;
  for (const int key : {0, int{'P'}, 0}) {
    frame(key ? std::set<int>{key} : std::set<int>{});
    render();
  }
  ASSERT_TRUE(Instruments_Paused());
  Timeline_Seek(450);
  for (int i = 0; i < 10 && current() < 450; ++i) {
    frame({});
    render();
  }
  ASSERT_EQ(current(), 450u);
  ::testing::internal::CaptureStdout();
  frame({'T'});
  render();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Replay taken over at step 450\n");
  const SimOptions saved = saveAndRead();
  ASSERT_EQ(saved.steps, 450u);
  for (std::uint64_t step = 1; step <= saved.steps; ++step)
    for (const int part : {kViewAngles, kViewOutside, kViewDebug}) {
      float shown[9] = {}, kept[9] = {};
      const bool inFile = Replay_ViewAt(file, step, part, shown);
      ASSERT_EQ(Replay_ViewAt(saved, step, part, kept), inFile) << "step " << step << " part " << part;
      for (int i = 0; i < kViewPartValues[part]; ++i)
        ASSERT_EQ(kept[i], shown[i]) << "step " << step << " part " << part;
    }
}

}  // namespace
