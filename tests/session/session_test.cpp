// The record of a session: pushes as runs, the schedule that feeds them back,
// and the replay text that reproduces the recorded trajectory bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "tests/session/replay_fixtures.h"

namespace {

using namespace replay_fixtures;

const vec3f U(0.052f, 0, 0), L(0, 0, 0.052f), D(-0.052f, 0, 0);

// A session of the given pushes per step, without bodies.
SessionLog logOfPushes(const std::vector<std::vector<vec3f>>& steps) {
  TestWorld test;
  SessionLog log;
  SessionLog_Begin(log, test.world);
  for (const std::vector<vec3f>& pushes : steps) {
    for (const vec3f& push : pushes) SessionLog_NotePush(log, push);
    SessionLog_BeforeStep(log, test.world);
    SessionLog_AfterStep(log, test.world);
  }
  return log;
}

std::string runsText(const std::vector<SimPush>& runs) {
  std::string text;
  for (const SimPush& run : runs) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%g,%g,%g@%llu:%llu ", run.force.x, run.force.y,
                  run.force.z, static_cast<unsigned long long>(run.from),
                  static_cast<unsigned long long>(run.to));
    text += buffer;
  }
  return text;
}

TEST(PushRuns, ConsecutiveEqualPushesInTheSamePlaceFormOneRun) {
  const vec3f minusZero(-0.0f, 0, 0), zero(0, 0, 0);
  struct Case {
    const char* what;
    std::vector<std::vector<vec3f>> steps;
    const char* runs;
  } cases[] = {
      {"none", {{}, {}}, ""},
      {"one key held", {{U}, {U}, {U}}, "0.052,0,0@1:3 "},
      {"released and held again", {{U}, {}, {U}}, "0.052,0,0@1:1 0.052,0,0@3:3 "},
      {"direction changes", {{U}, {U}, {D}}, "0.052,0,0@1:2 -0.052,0,0@3:3 "},
      {"second key joins and leaves",
       {{U}, {U, L}, {U, L}, {U}},
       "0.052,0,0@1:4 0,0,0.052@2:3 "},
      {"second key alone moves to the first place",
       {{U, L}, {L}},
       "0.052,0,0@1:1 0,0,0.052@2:2 0,0,0.052@1:1 "},
      {"minus zero is not zero", {{zero}, {minusZero}}, "0,0,0@1:1 -0,0,0@2:2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionLog log = logOfPushes(c.steps);
    EXPECT_EQ(runsText(Replay_PushRuns(log, c.steps.size())), c.runs);
  }
}

// The straightforward schedule: every push in range, in the order given.
std::vector<vec3f> pushesByScan(const std::vector<SimPush>& pushes, std::uint64_t step) {
  std::vector<vec3f> out;
  for (const SimPush& push : pushes)
    if (step >= push.from && step <= push.to) out.push_back(push.force);
  return out;
}

bool samePushes(const std::vector<vec3f>& a, const std::vector<vec3f>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameBits(a[i], b[i])) return false;
  return true;
}

TEST(PushRuns, FedBackThroughTheScheduleEveryStepGetsItsPushesInOrder) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    Random random(seed);
    std::vector<std::vector<vec3f>> steps(1 + random.below(300));
    std::vector<vec3f> held;
    for (std::vector<vec3f>& pushes : steps) {
      if (random.below(8) == 0) held = randomPushes(random);  // keys change now and then
      pushes = held;
    }
    SimOptions options;
    options.pushes = Replay_PushRuns(logOfPushes(steps), steps.size());
    ReplaySchedule schedule;
    ReplaySchedule_Start(schedule, options);
    std::vector<vec3f> got;
    for (std::uint64_t step = 1; step <= steps.size(); ++step) {
      ReplaySchedule_Pushes(schedule, step, &got);
      ASSERT_TRUE(samePushes(got, steps[step - 1])) << "seed " << seed << " step " << step;
    }
  }
}

TEST(ReplaySchedule, GivesWhatAScanOfEveryPushGives) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    Random random(seed);
    SimOptions options;
    const std::uint32_t count = random.below(40);
    for (std::uint32_t i = 0; i < count; ++i) {
      SimPush push;
      push.force = vec3f(random.unit(), random.unit(), random.unit());
      if (random.below(6) != 0) {  // some without a range: every step
        push.from = 1 + random.below(100);
        push.to = push.from + random.below(30);
      }
      options.pushes.push_back(push);
    }
    ReplaySchedule schedule;
    ReplaySchedule_Start(schedule, options);
    std::vector<vec3f> got;
    for (std::uint64_t step = 1; step <= 140; ++step) {
      ReplaySchedule_Pushes(schedule, step, &got);
      ASSERT_TRUE(samePushes(got, pushesByScan(options.pushes, step)))
          << "seed " << seed << " step " << step;
    }
  }
}

// Many pushes whose starts interleave, asked for with steps skipped now and
// then: those that start together, or in steps passed over, come in sorted
// among themselves and merged into place, as a scan finds them.
TEST(ReplaySchedule, InterleavedStartsAndSkippedStepsGiveWhatAScanGives) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    Random random(seed);
    SimOptions options;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      SimPush push;
      push.force = vec3f(random.unit(), random.unit(), random.unit());
      push.from = 1 + (i * 7919u + random.below(5)) % 150;
      push.to = push.from + random.below(60);
      options.pushes.push_back(push);
    }
    ReplaySchedule schedule;
    ReplaySchedule_Start(schedule, options);
    std::vector<vec3f> got;
    for (std::uint64_t step = 1; step <= 220; step += 1 + random.below(4)) {
      ReplaySchedule_Pushes(schedule, step, &got);
      ASSERT_TRUE(samePushes(got, pushesByScan(options.pushes, step)))
          << "seed " << seed << " step " << step;
    }
  }
}

TEST(ReplaySchedule, BodiesJoinByStepThenInTheOrderGiven) {
  SimOptions options;
  for (std::uint64_t step : {3, 1, 3, 2}) {
    SimBody body;
    body.position = vec3f(static_cast<float>(options.extraBodies.size()), 0, 0);
    body.step = step;
    options.extraBodies.push_back(body);
  }
  ReplaySchedule schedule;
  ReplaySchedule_Start(schedule, options);
  std::vector<SimBody> joining;
  std::vector<float> order;
  for (std::uint64_t step = 1; step <= 4; ++step) {
    ReplaySchedule_Bodies(schedule, step, &joining);
    for (const SimBody& body : joining) order.push_back(body.position.x);
  }
  EXPECT_EQ(order, (std::vector<float>{1, 3, 0, 2}));
}

// A session with held keys, balls joining and a rewind resumed, recorded
// as the window records it; returns its log. With grabs, now and then a body
// (the ball too) is pulled, as a grab pulls it: a force that changes every
// step or stays, added before or after the keys' pushes.
SessionLog recordSession(std::uint64_t seed, bool grabs = false) {
  TestWorld test;
  History history;
  SessionLog log;
  SessionLog_Begin(log, test.world);
  History_Record(history, test.world);
  Random random(seed);
  std::vector<vec3f> held;
  bool grabbing = false, steady = false, first = false;
  std::uint32_t grabbed = 0;
  vec3f pull;
  for (int i = 0; i < 400; ++i) {
    if (i == 250) {  // rewind 60 steps, then go on from there
      History_Move(history, test.world, -60);
      History_DiscardFuture(history);
      SessionLog_Truncate(log, history.current);
    }
    if (random.below(10) == 0) held = randomPushes(random);
    if (random.below(90) == 0)
      test.addBall(vec3f(random.unit() * 0.5f, 0.3f, random.unit() * 0.5f),
                   vec3f(random.unit() * 0.01f, 0, random.unit() * 0.01f));
    if (grabs && random.below(20) == 0) {
      grabbing = !grabbing;
      grabbed = random.below(static_cast<std::uint32_t>(test.world.objects.size()));
      steady = random.below(2) == 0;
      first = random.below(2) == 0;
      pull = vec3f(random.unit(), random.unit(), random.unit()) * 0.01f;
    }
    auto pullNow = [&] {
      if (!grabbing) return;
      if (!steady) pull = vec3f(random.unit(), random.unit(), random.unit()) * 0.01f;
      test.world.objects[grabbed]->force += pull;
      SessionLog_NotePush(log, pull, grabbed);
    };
    if (first) pullNow();
    for (const vec3f& push : held) {
      test.world.objects[0]->force += push;
      SessionLog_NotePush(log, push);
    }
    if (!first) pullNow();
    SessionLog_BeforeStep(log, test.world);
    stepPhysics(test.world);
    SessionLog_AfterStep(log, test.world);
    History_Record(history, test.world);
  }
  return log;
}

// A replay of many forces played back as the window plays it: fed by the
// schedule, rewound and resumed, then taken over with the keys' pushes. The
// record keeps the replayed steps' forces as the file's, not one copy per
// force and step, and saves a text that reproduces every step bit for bit.
TEST(SessionLog, APlayedBackReplaysForcesAreKeptAsTheFilesAndSavedBitForBit) {
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    Random random(seed);
    SimOptions file;
    file.steps = 120;
    for (std::uint32_t i = 0; i < 400; ++i) {  // starts interleaved, values all different
      SimPush push;
      push.force = vec3f(random.unit(), random.unit(), random.unit()) * 1e-4f;
      push.from = 1 + i % 37;
      push.to = push.from + random.below(150);
      file.pushes.push_back(push);
    }
    TestWorld test;
    History history;
    SessionLog log;
    log.replayedPushes = &file.pushes;
    SessionLog_Begin(log, test.world);
    History_Record(history, test.world);
    ReplaySchedule schedule;
    ReplaySchedule_Start(schedule, file);
    std::uint64_t scheduled = 0;
    std::size_t livePushes = 0;
    const std::uint64_t takenOverAt = 90 + seed;
    for (int i = 0; i < 140; ++i) {
      if (i == 70) {  // rewound 25 steps, and played on from there
        History_Move(history, test.world, -25);
        History_DiscardFuture(history);
        SessionLog_Truncate(log, history.current);
      }
      const std::uint64_t step = history.current + 1;
      std::vector<vec3f> pushes;
      std::vector<std::uint32_t> bodies;
      if (step <= takenOverAt) {
        if (step != scheduled + 1) ReplaySchedule_Start(schedule, file);
        scheduled = step;
        ReplaySchedule_Feed(schedule, step, test.world, &pushes, &bodies);
        SessionLog_NoteReplayedPushes(log, pushes, bodies);
      } else {
        for (const vec3f& push : randomPushes(random)) {
          test.world.objects[0]->force += push;
          SessionLog_NotePush(log, push);
          ++livePushes;
        }
      }
      SessionLog_BeforeStep(log, test.world);
      stepPhysics(test.world);
      SessionLog_AfterStep(log, test.world);
      History_Record(history, test.world);
    }
    ASSERT_EQ(SessionLog_Steps(log), 115u);
    EXPECT_EQ(log.replayedSteps, takenOverAt);
    EXPECT_EQ(log.pushes.size(), livePushes);  // none kept for the replayed steps
    for (std::uint64_t steps : {std::uint64_t(115), takenOverAt, std::uint64_t(30)}) {
      SimOptions saved;
      std::string error;
      ASSERT_TRUE(SimOptions_ParseText(Replay_OptionsText(log, steps, "0.ctr"), "saved", &saved,
                                       &error))
          << error;
      ASSERT_TRUE(SimOptions_Check(saved, &error)) << error;
      EXPECT_TRUE(Replay_CsvText(log, steps) == simulate(saved, twoRoomsFile())) << steps;
    }
  }
}

TEST(SessionLog, AFullLogStopsAtItsLastWholeStepAndRecordsAgainAfterARewind) {
  TestWorld test;
  SessionLog log;
  log.maxRows = 7;  // the ball alone: 7 steps; ball and a shot ball: 3 more
  SessionLog_Begin(log, test.world);
  auto step = [&](const vec3f& push) {
    test.world.objects[0]->force += push;
    SessionLog_NotePush(log, push);
    SessionLog_BeforeStep(log, test.world);
    stepPhysics(test.world);
    SessionLog_AfterStep(log, test.world);
  };
  for (int i = 0; i < 5; ++i) step(U);
  test.addBall(vec3f(0.2f, 0.3f, 0), vec3f(0, 0, 0));  // joins before step 6
  step(L);  // rows 6 and 7
  EXPECT_FALSE(log.full);
  test.addBall(vec3f(-0.2f, 0.3f, 0), vec3f(0, 0, 0));  // would need 3 rows
  step(D);
  step(D);
  EXPECT_TRUE(log.full);
  EXPECT_EQ(SessionLog_Steps(log), 6u);
  EXPECT_EQ(log.rows.size(), 7u);
  ASSERT_EQ(log.joined.size(), 1u);  // the ball that never got a row is not kept
  EXPECT_EQ(Replay_PushRuns(log, 100).size(), 2u);  // U@1:5, L@6:6; nothing of D
  // The saved text names only what was recorded, and reproduces it.
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseText(Replay_OptionsText(log, 8, "0.ctr"), "saved", &options, &error))
      << error;
  EXPECT_EQ(options.steps, 6u);
  EXPECT_TRUE(Replay_CsvText(log, 8) == simulate(options, twoRoomsFile()));

  SessionLog_Truncate(log, 4);  // a rewind to step 4, resumed
  EXPECT_FALSE(log.full);
  EXPECT_EQ(log.joined.size(), 0u);
}

TEST(ReplayText, ReadBackItReproducesTheRecordedTrajectory) {
  const std::string path = ::testing::TempDir() + "replay_text_" + std::to_string(getpid());
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const SessionLog log = recordSession(seed);
    ASSERT_EQ(SessionLog_Steps(log), 340u);
    for (std::uint64_t steps : {340u, 200u, 0u}) {  // all, or up to a rewound view
      FILE* file = std::fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs(Replay_OptionsText(log, steps, "0.ctr").c_str(), file);
      std::fclose(file);
      SimOptions options;
      std::string error;
      ASSERT_TRUE(SimOptions_ParseFile(path, &options, &error)) << error;
      ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
      EXPECT_EQ(options.ctrPath, "0.ctr");
      EXPECT_EQ(options.steps, steps);
      const std::string csv = Replay_CsvText(log, steps);
      EXPECT_EQ(csv.size(), simulate(options, twoRoomsFile()).size());
      EXPECT_TRUE(csv == simulate(options, twoRoomsFile()));
    }
  }
  std::remove(path.c_str());
}

// The shares go into the replay as they were set: restitution alone at the
// start is one line, as it always was; a share set later, and restitution
// set again, reproduce the steps bit for bit.
TEST(ReplayText, SharesAreWrittenAsSetAndReproduced) {
  using namespace Veruruve::Tuning;
  TestWorld test;
  Settings settings;
  setSettingValue(settings, kRestitution, 0.5f);
  applySettings(test.world, settings);
  SessionLog log;
  SessionLog_Begin(log, test.world);
  for (std::uint64_t step = 1; step <= 120; ++step) {
    if (step == 30) setSettingValue(settings, kReflection, 0.9f);
    if (step == 60) setSettingValue(settings, kRecovery, 0.05f);
    if (step == 90) setSettingValue(settings, kRestitution, 0.3f);
    applySettings(test.world, settings);
    SessionLog_BeforeStep(log, test.world);
    stepPhysics(test.world);
    SessionLog_AfterStep(log, test.world);
  }
  const std::string text = Replay_OptionsText(log, 120, "0.ctr");
  EXPECT_NE(text.find("\n--set restitution=0.5\n--set reflection=0.899999976@30\n"
                      "--set recovery=0.0500000007@60\n--set restitution=0.300000012@90\n"),
            std::string::npos)
      << text;
  const std::string path = ::testing::TempDir() + "replay_shares_" + std::to_string(getpid());
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(text.c_str(), file);
  std::fclose(file);
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile(path, &options, &error)) << error;
  std::remove(path.c_str());
  EXPECT_TRUE(Replay_CsvText(log, 120) == simulate(options, twoRoomsFile()));
}

TEST(ReplayText, ForcesOnEveryBodyReplayBitForBit) {
  bool anyForce = false;
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    const SessionLog log = recordSession(seed, true);
    for (std::uint64_t steps : {340u, 130u}) {
      const std::string text = Replay_OptionsText(log, steps, "0.ctr");
      anyForce = anyForce || text.find("\n--force ") != std::string::npos;
      SimOptions options;
      std::string error;
      ASSERT_TRUE(SimOptions_ParseText(text, "saved", &options, &error)) << error;
      ASSERT_TRUE(SimOptions_Check(options, &error)) << error;
      EXPECT_TRUE(Replay_CsvText(log, steps) == simulate(options, twoRoomsFile()));
    }
  }
  EXPECT_TRUE(anyForce);
}

TEST(ReplayText, CsvRowsLookLikeChamberSims) {
  const std::uint32_t rooms[] = {0, 2};
  EXPECT_EQ(Replay_CsvRow(7, 1, vec3f(0.5f, -0.0f, 1e-7f), vec3f(), vec3f(0, -1, 0), rooms, 2),
            "7,1,0.5,-0,1.00000001e-07,0,0,0,0,-1,0,0 2\n");
  EXPECT_EQ(Replay_CsvRow(1, 0, vec3f(), vec3f(), vec3f(), nullptr, 0), "1,0,0,0,0,0,0,0,0,0,0,\n");
}

}  // namespace

namespace {

// Boxes shot among balls, some in the same step and after a change of
// radius: the saved text has a --box line for each box, in the order they
// joined, and read back reproduces the recorded trajectory.
TEST(ReplayText, BoxesAreSavedInTheOrderTheyJoinedAndReproduced) {
  TestWorld test;
  SessionLog log;
  SessionLog_Begin(log, test.world);
  Veruruve::Tuning::Settings settings = test.world.settings;
  for (std::uint64_t step = 1; step <= 300; ++step) {
    if (step == 100) {
      settings.radius = 0.03f;
      settings.mass = 4;
      applySettings(test.world, settings);
    }
    if (step % 40 == 3) {
      const float x = 0.1f * static_cast<float>(step % 9) - 0.4f;
      test.world.objects.push_back(Sandbox_MakeBox(vec3f(x, 0.5f, 0), settings));
      test.world.objects.back()->velocity = vec3f(0.02f, 0, -0.01f);
      if (step % 80 == 43) test.world.objects.push_back(Sandbox_MakeBall(vec3f(x, 0.6f, 0.1f), settings));
      test.world.objects.push_back(Sandbox_MakeBox(vec3f(-x, 0.4f, 0.2f), settings));
    }
    SessionLog_BeforeStep(log, test.world);
    stepPhysics(test.world);
    SessionLog_AfterStep(log, test.world);
  }
  const std::string text = Replay_OptionsText(log, 300, "0.ctr");
  std::vector<std::string> joined;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("--box ", 0) == 0 || line.rfind("--body ", 0) == 0)
      joined.push_back(line.substr(0, line.find(' ')));
  std::vector<std::string> expected;
  for (std::size_t i = 1; i < test.world.objects.size(); ++i)
    expected.push_back(test.world.objects[i]->shape == Box ? "--box" : "--body");
  EXPECT_EQ(joined, expected);
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseText(text, "saved", &options, &error)) << error;
  EXPECT_TRUE(Replay_CsvText(log, 300) == simulate(options, twoRoomsFile()));
}

}  // namespace
