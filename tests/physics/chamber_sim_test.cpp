// Runs chamber-sim on a small container file and checks what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/physics/container_writer.h"
#include "tests/physics/sim_run.h"
#include "tools/chamber-sim/step_times.h"

namespace {

// Each test gets its own container and stderr paths in the test temp directory, tagged with the
// process id; SetUp writes the two-room file to ctrPath and TearDown removes both, so tests that
// write other files remove those themselves.
class ChamberSim : public ::testing::Test {
 protected:
  std::string dir = ::testing::TempDir();
  std::string tag = std::to_string(getpid());
  std::string ctrPath = dir + "sim_" + tag + ".ctr";
  std::string errPath = dir + "sim_" + tag + ".err";

  void SetUp() override {
    // A floor room with gravity down, and beside it, through an open wall,
    // a room that pulls toward +x.
    ctr::Room a = ctr::boxRoom({-1, 0, -1}, {1, 1, 1});
    // Room 1 spans x 1 to 3, against room 0 at x = 1, and pulls toward +x; that gravity is the gx
    // = 1 the push test reads back.
    ctr::Room b = ctr::boxRoom({1, 0, -1}, {3, 1, 1}, vec3f(1, 0, 0));
    // The flags set on one face of each room make the open wall between them; the push test
    // carrying the ball from room 0 into room 1 depends on them.
    a.faces[1].flags = 1;
    b.faces[0].flags = 1;
    // A fatal failure in SetUp ends the test before its body runs.
    ASSERT_TRUE(ctr::writeFile(ctrPath, ctr::encode({a, b})));
  }
  void TearDown() override {
    std::remove(ctrPath.c_str());
    std::remove(errPath.c_str());
  }

  // run prefixes the chamber-sim binary; runCommand takes a whole command line so other tools,
  // such as chamber-build, share the same stderr path.
  SimRun run(const std::string& args) { return runCommand(std::string(CHAMBER_SIM) + " " + args); }

  SimRun runCommand(const std::string& commandLine) { return RunCommand(commandLine, errPath); }
};

// std::getline yields no field after a final comma, so the empty containers field of a body in no
// room is pushed back by hand.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// Without --start the run still has a body 0 of its own, so --body adds body 1 and each step
// prints two rows, body 0 first: step s, body b is row 2s - 1 + b, and row 599 is step 300, body
// 0.
TEST_F(ChamberSim, PrintsOneRowPerBodyAndStep) {
  const SimRun r = run("--ctr " + ctrPath + " --steps 300 --body 0.5,0.5,0");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.lines.size(), 1u + 2 * 300);
  EXPECT_EQ(r.lines[0], "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers");
  // Floats print with nine significant digits, so 0.499 shows as 0.499000013; body 0 falls from y
  // 0.5, gaining 0.001 of downward speed in its first step.
  EXPECT_EQ(r.lines[1], "1,0,0,0.499000013,0,0,-0.000999999931,0,0,-1,0,0");
  EXPECT_EQ(fields(r.lines[2])[1], "1");
  const std::vector<std::string> last = fields(r.lines[599]);
  ASSERT_EQ(last.size(), 12u);
  EXPECT_EQ(last[0], "300");
  EXPECT_NEAR(std::stof(last[3]), 0.02f, 0.001f);  // resting on the floor
  EXPECT_EQ(last[11], "0");
}

TEST_F(ChamberSim, PushCarriesTheBallIntoTheNextRoom) {
  // The push of 0.052 along x covers steps 1 to 100; on its way the ball lies in both rooms at
  // once, which the containers column lists as '0 1'.
  const SimRun r = run("--ctr " + ctrPath + " --steps 400 --start 0,0.02,0 --push 0.052,0,0@1:100");
  ASSERT_EQ(r.status, 0) << r.errors;
  bool inBoth = false;
  for (std::size_t i = 1; i < r.lines.size(); ++i) inBoth = inBoth || fields(r.lines[i])[11] == "0 1";
  EXPECT_TRUE(inBoth);
  const std::vector<std::string> last = fields(r.lines.back());
  EXPECT_EQ(last[11], "1");
  EXPECT_NEAR(std::stof(last[2]), 2.98f, 0.01f);  // against the far wall, pulled by +x gravity
  EXPECT_NEAR(std::stof(last[8]), 1, 0.01f);
}

TEST_F(ChamberSim, StartAndVelocityWithoutRooms) {
  // The start lies outside both rooms, so the containers column is empty (the row ends in a comma)
  // and the first step moves x by the whole 0.5.
  const SimRun r = run("--ctr " + ctrPath + " --steps 2 --start 10,10,10 --velocity 0.5,0,0");
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], "1,0,10.5,10,10,0.5,0,0,0,-1,0,");
  // Step 2 moves by 0.5 × 0.9995 = 0.49975, from 10.5 to 10.99975.
  EXPECT_EQ(fields(r.lines[2])[2], "10.9997501");  // damped by 0.9995
}

TEST_F(ChamberSim, AnOptionsFileActsAsTheSameOptionsOnTheCommandLine) {
  // The options go one per line into the file, and the same text with each newline turned into a
  // space is the equivalent command line, so both runs must print identical rows.
  const std::string argsPath = dir + "sim_" + tag + ".args";
  const std::string options = "--ctr " + ctrPath + "\n--steps 120\n--start 0,0.02,0\n" +
                              "--push 0.052,0,0@1:40\n--push 0,0,0.01@30:60\n" +
                              "--body -0.5,0.1,0,0.02,0,0@50\n--body 0.3,0.5,0\n";
  ASSERT_TRUE(ctr::writeFile(argsPath, std::vector<std::uint8_t>(options.begin(), options.end())));
  std::string flat = options;
  for (char& c : flat)
    if (c == '\n') c = ' ';
  const SimRun fromFile = run("--args " + argsPath);
  const SimRun given = run(flat);
  std::remove(argsPath.c_str());
  ASSERT_EQ(fromFile.status, 0) << fromFile.errors;
  EXPECT_EQ(fromFile.lines, given.lines);
  // The body given without a step is there from the start (body 1); the
  // thrown one joins as body 2 at step 50, with its velocity.
  EXPECT_EQ(fields(fromFile.lines[2])[1], "1");
  // Steps 1 to 49 carry bodies 0 and 1 (98 rows) and steps 50 to 120 add body 2 (71 × 3 = 213
  // rows): 312 rows with the header.
  EXPECT_EQ(fromFile.lines.size(), 1u + 2 * 49 + 3 * 71);
  // Row 1 + 98 + 2 is the third row of step 50, body 2; its vx, the 0.02 given, prints as
  // 0.0199999996.
  const std::vector<std::string> joined = fields(fromFile.lines[1 + 2 * 49 + 2]);
  EXPECT_EQ(joined[0], "50");
  EXPECT_EQ(joined[1], "2");
  EXPECT_EQ(joined[5], "0.0199999996");
}

TEST_F(ChamberSim, AnOptionsFileErrorNamesTheLine) {
  const std::string argsPath = dir + "sim_" + tag + ".args";
  const std::string options = "# two steps\n--steps 2\n--ctr " + ctrPath + ".gone\n";
  ASSERT_TRUE(ctr::writeFile(argsPath, std::vector<std::uint8_t>(options.begin(), options.end())));
  const SimRun r = run("--args " + argsPath);
  std::remove(argsPath.c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.errors, "chamber-sim: " + argsPath + ":3: cannot open container file '" + ctrPath +
                          ".gone': No such file or directory\n");
}

TEST_F(ChamberSim, BadInputIsOneLineAndExitCodeTwo) {
  // Each entry is an option missing its value, with the wrong count or kind of numbers, a push
  // range that ends before it starts, starts at step 0 or lacks its end, an unknown option, a
  // missing file or a directory.
  const std::string bad[] = {
      "--steps",          "--steps -1",        "--steps 1e3",
      "--start 1,2",      "--start 1,2,x",     "--velocity 1,2,3,4",
      "--push 1,0,0@3:2", "--push 1,0,0@0:2",  "--push 1,0,0@2",
      "--body nan,0,0",   "--frobnicate",      "--ctr " + ctrPath + ".missing",
      "--ctr " + dir,     "--every 0",         "--every 2.5",
      "--every",
  };
  for (const std::string& args : bad) {
    const SimRun r = run(args);
    SCOPED_TRACE(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.lines.empty());
    ASSERT_FALSE(r.errors.empty());
    // The only newline must be the last character, so each error is exactly one line.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
  }
  const SimRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  ASSERT_FALSE(help.lines.empty());
  // rfind from position 0 can only match at the start, so this checks that the first line begins
  // with the usage text.
  EXPECT_EQ(help.lines[0].rfind("Usage: chamber-sim", 0), 0u);
}

TEST_F(ChamberSim, EveryPrintsTheRowsOfEveryNthStepAndOfTheLast) {
  const std::string args = "--ctr " + ctrPath + " --steps 20 --body 0.5,0.5,0";
  const SimRun all = run(args);
  ASSERT_EQ(all.status, 0) << all.errors;
  const struct {
    const char* every;
    std::vector<int> steps;
  } cases[] = {{"7", {7, 14, 20}}, {"5", {5, 10, 15, 20}}, {"1", {}}, {"30", {20}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.every);
    const SimRun some = run(args + " --every " + c.every);
    ASSERT_EQ(some.status, 0) << some.errors;
    std::vector<std::string> expected = {all.lines[0]};
    std::vector<int> steps = c.steps;
    if (steps.empty())
      for (int s = 1; s <= 20; ++s) steps.push_back(s);
    for (int s : steps)
      for (int body = 0; body < 2; ++body) expected.push_back(all.lines[static_cast<std::size_t>(2 * s - 1 + body)]);
    EXPECT_EQ(some.lines, expected);
  }
}

TEST_F(ChamberSim, StatsGoToStandardErrorAndLeaveTheRowsAlone) {
  const std::string args = "--ctr " + ctrPath + " --steps 50 --body 0.5,0.5,0";
  const SimRun plain = run(args);
  const SimRun stats = run(args + " --stats");
  ASSERT_EQ(stats.status, 0) << stats.errors;
  // Only stdout is compared exactly; the stderr lines hold timings, so they are checked by shape.
  EXPECT_EQ(stats.lines, plain.lines);
  std::istringstream err(stats.errors);
  std::vector<std::string> lines;
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 6u) << stats.errors;
  EXPECT_EQ(lines[0], "stats: steps 50");
  EXPECT_EQ(lines[1], "stats: bodies 2");
  EXPECT_EQ(lines[2], "stats: rooms 2");
  double median = 0, p99 = 0, load = 0;
  // sscanf returns the count of converted fields, so 1 means the number after the fixed text was
  // read.
  ASSERT_EQ(std::sscanf(lines[3].c_str(), "stats: step median %lf us", &median), 1) << lines[3];
  ASSERT_EQ(std::sscanf(lines[4].c_str(), "stats: step p99 %lf us", &p99), 1) << lines[4];
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "stats: load %lf ms", &load), 1) << lines[5];
  EXPECT_GT(median, 0);
  EXPECT_GE(p99, median);
  EXPECT_GT(load, 0);

  // Then the step profile, every figure's average and largest: times in
  // microseconds, counts whole at their largest, a time and a count for
  // each pass up to the most passes run.
  struct Figure {
    std::string name, unit;
    double average = -1, largest = -1;
  };
  std::vector<Figure> profile;
  for (std::size_t i = 6; i < lines.size(); ++i) {
    const std::string prefix = "stats: profile ";
    ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    const std::size_t at = lines[i].find(" average ");
    ASSERT_NE(at, std::string::npos) << lines[i];
    Figure f;
    f.name = lines[i].substr(prefix.size(), at - prefix.size());
    const char* rest = lines[i].c_str() + at;
    // %7[a-z] reads at most 7 letters into these 8-byte buffers, leaving room for the terminating
    // NUL.
    char unit[8] = "", again[8] = "";
    // Four conversions mean a timed figure with its unit after both numbers; a count has no unit,
    // so it falls to the two-number form and its largest must be whole.
    if (std::sscanf(rest, " average %lf %7[a-z], largest %lf %7[a-z]", &f.average, unit, &f.largest,
                    again) == 4) {
      EXPECT_STREQ(unit, again) << lines[i];
      f.unit = unit;
    } else {
      ASSERT_EQ(std::sscanf(rest, " average %lf, largest %lf", &f.average, &f.largest), 2) << lines[i];
      EXPECT_EQ(f.largest, std::floor(f.largest)) << lines[i];
    }
    EXPECT_GE(f.largest, f.average) << lines[i];
    EXPECT_GE(f.average, 0) << lines[i];
    profile.push_back(f);
  }
  ASSERT_FALSE(profile.empty());
  // The last figure is the pass count; its largest is the most passes any step ran, which sets how
  // many per-pass figures come before it.
  const int passes = static_cast<int>(profile.back().largest);
  ASSERT_GE(passes, 2) << "the balls land within the 50 steps";
  std::vector<std::string> expected = {"step us", "broad phase us", "gravity and integration us"};
  for (int p = 1; p <= passes; ++p) expected.push_back("contact pass " + std::to_string(p) + " us");
  // Counts have an empty unit, so their expected names end in the space that joins name and unit.
  expected.insert(expected.end(), {"damping us", "rooms tested ", "contact tests "});
  for (int p = 1; p <= passes; ++p) expected.push_back("contacts in pass " + std::to_string(p) + " ");
  expected.push_back("passes ");
  std::vector<std::string> got;
  for (const Figure& f : profile) got.push_back(f.name + " " + f.unit);
  EXPECT_EQ(got, expected);
  // Each ball tests at least the room it is in and at most both.
  const Figure& rooms = profile[static_cast<std::size_t>(4 + passes)];
  EXPECT_GE(rooms.average, 2);
  EXPECT_LE(rooms.largest, 4);
}

// A container file's problem is one line on stderr, in the words
// chamber-build --describe uses for the same file.
TEST_F(ChamberSim, ContainerFileProblemsAreNamedAsChamberBuildNamesThem) {
  // The cut copy drops the last 5 bytes of a one-room file, so the file still lists one room but
  // does not hold it whole.
  const std::string cut = dir + "sim_" + tag + "_cut.ctr";
  const std::vector<std::uint8_t> whole = ctr::encode({ctr::boxRoom({-1, 0, -1}, {1, 1, 1})});
  ASSERT_TRUE(ctr::writeFile(cut, std::vector<std::uint8_t>(whole.begin(), whole.end() - 5)));
  const struct {
    std::string path;
    int status;  // of chamber-sim
    std::string problem;
  } cases[] = {
      {cut, 0, "container file '" + cut + "' is damaged: it ends after 0 whole rooms of the 1 it lists"},
      {"/dev/null", 0, "container file '/dev/null' holds no rooms: the file is empty"},
      {dir + "gone.ctr", 2, "cannot open container file '" + dir + "gone.ctr': No such file or directory"},
      {"/", 2, "cannot read container file '/': Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SimRun sim = run("--ctr " + c.path + " --steps 1");
    EXPECT_EQ(sim.status, c.status);
    // A damaged or empty file is a warning with exit 0; a file that cannot be opened or read is an
    // error with exit 2, without the warning prefix.
    EXPECT_EQ(sim.errors, "chamber-sim: " + std::string(c.status == 0 ? "warning: " : "") + c.problem + "\n");
    const SimRun describe = runCommand(std::string(CHAMBER_BUILD) + " --describe " + c.path);
    // chamber-build only has to carry the same problem text somewhere on its stderr, not the same
    // whole line.
    EXPECT_NE(describe.errors.find(c.problem), std::string::npos) << describe.errors;
  }
  std::remove(cut.c_str());
  // A whole file says nothing.
  EXPECT_EQ(run("--ctr " + ctrPath + " --steps 1").errors, "");
}

TEST_F(ChamberSim, VersionAndTheOptionsAnOptionsFileTakes) {
  const SimRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  // --version prints one line, the name and CHAMBER_VERSION, on stdout.
  EXPECT_EQ(version.lines, std::vector<std::string>{std::string("chamber-sim ") + CHAMBER_VERSION});
  // --stats alone on its line, as on the command line.
  const std::string argsPath = dir + "sim_" + tag + ".args";
  const std::string text = "--ctr " + ctrPath + "\n--steps 3\n--stats\n";
  ASSERT_TRUE(ctr::writeFile(argsPath, std::vector<std::uint8_t>(text.begin(), text.end())));
  const SimRun stats = run("--args " + argsPath);
  std::remove(argsPath.c_str());
  EXPECT_EQ(stats.status, 0) << stats.errors;
  // Only the start of stderr is fixed, since the later stats lines hold timings.
  EXPECT_EQ(stats.errors.rfind("stats: steps 3\n", 0), 0u) << stats.errors;
  // An options file that is a directory says so.
  const SimRun directory = run("--args /");
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.errors, "chamber-sim: cannot read options file '/': Is a directory\n");
  const SimRun unknown = run("--bogus");
  // An unknown option on the command line gets its own wording, pointing to --help.
  EXPECT_EQ(unknown.errors, "chamber-sim: unknown option '--bogus' (see --help)\n");
}

// Nearest rank: the value of rank ceil(q × n), at least 1, in sorted order. Five values give rank
// ceil(2.5) = 3 for 0.5, ceil(4.95) = 5 for 0.99 and rank 1 for 0.
TEST(StepTimes, QuantilesByNearestRankWithinOnePercent) {
  StepTimes empty;
  EXPECT_EQ(StepTimes_Quantile(empty, 0.5), 0);

  StepTimes small;  // exact below 256 ns
  for (std::uint64_t ns : {5, 1, 3, 2, 4}) StepTimes_Add(small, ns);
  EXPECT_EQ(StepTimes_Quantile(small, 0.5), 3);
  EXPECT_EQ(StepTimes_Quantile(small, 0.99), 5);
  EXPECT_EQ(StepTimes_Quantile(small, 0), 1);

  StepTimes wide;  // 1 us to 1 ms, then one step of a whole second
  for (std::uint64_t i = 1; i <= 1000; ++i) StepTimes_Add(wide, i * 1000);
  StepTimes_Add(wide, 1000000000);
  // 1001 samples: rank ceil(500.5) = 501 is 501 us, rank ceil(990.99) = 991 is 991 us, and rank
  // 1001 is the one-second step, each expected within 1%.
  EXPECT_NEAR(StepTimes_Quantile(wide, 0.5), 501000, 501000 / 100.0);
  EXPECT_NEAR(StepTimes_Quantile(wide, 0.99), 991000, 991000 / 100.0);
  EXPECT_NEAR(StepTimes_Quantile(wide, 1), 1e9, 1e9 / 100);
}

}  // namespace

namespace {

// Box bodies under the early response: numbered with the spheres in the
// order they join, passing through the spheres, resting on the floor at
// their half-size.
TEST_F(ChamberSim, BoxesJoinInTheBodiesNumberingAndMeetOnlyTheRooms) {
  // A ball dropped 0.01 above a box: were the pair test run between them it
  // would push the ball aside; the ball lands straight below instead.
  const SimRun r = run("--ctr " + ctrPath +
                       " --steps 400 --body 0.5,0.5,0.2 --box 0.5,0.5,0 --body 0.5,0.51,0 "
                       "--box -0.5,0.5,0,0.01,0,0.005@10 --box-contacts early");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.lines[0], "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers");
  // Four bodies up to step 9, five from step 10.
  ASSERT_EQ(r.lines.size(), 1u + 9 * 4 + 391 * 5);
  // The last five rows are step 400 in body order: 0 is the default ball, 1 and 3 the --body
  // balls, 2 the box given from the start and 4 the box thrown at step 10.
  const std::vector<std::string> last(r.lines.end() - 5, r.lines.end());
  for (int body = 0; body < 5; ++body) {
    const std::vector<std::string> f = fields(last[static_cast<std::size_t>(body)]);
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[1], std::to_string(body));
    // Every one of them, ball or box, rests on the floor: 0.02 above it.
    EXPECT_NEAR(std::stod(f[3]), 0.02, 0.003) << last[static_cast<std::size_t>(body)];
  }
  const std::vector<std::string> ball = fields(last[3]);
  // The exact strings '0.5' and '0' leave no room for even the smallest sideways drift.
  EXPECT_EQ(ball[2], "0.5");
  EXPECT_EQ(ball[4], "0");
}

TEST_F(ChamberSim, OrientationColumnsComeOnlyWhenAskedFor) {
  // The early response, which turns a box off every corner it strikes.
  const std::string args =
      "--ctr " + ctrPath + " --steps 120 --box -0.5,0.3,0,0.03,-0.01,0.02 --box-contacts early";
  const SimRun plain = run(args);
  const SimRun turned = run(args + " --orientation");
  ASSERT_EQ(turned.status, 0) << turned.errors;
  ASSERT_EQ(plain.lines.size(), turned.lines.size());
  // --orientation adds qw, qx, qy, qz after the usual twelve columns, 16 fields in all.
  EXPECT_EQ(turned.lines[0], "step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers,qw,qx,qy,qz");
  bool tumbled = false;
  for (std::size_t i = 1; i < turned.lines.size(); ++i) {
    // The plain row, then the orientation.
    ASSERT_EQ(turned.lines[i].rfind(plain.lines[i] + ",", 0), 0u) << turned.lines[i];
    const std::vector<std::string> f = fields(turned.lines[i]);
    ASSERT_EQ(f.size(), 16u) << turned.lines[i];
    double q[4], norm = 0;
    for (int k = 0; k < 4; ++k) {
      q[k] = std::stod(f[static_cast<std::size_t>(12 + k)]);
      norm += q[k] * q[k];
    }
    EXPECT_NEAR(norm, 1, 1e-5) << turned.lines[i];
    if (f[1] == "0") {
      // Body 0, the default ball, keeps the identity quaternion; ',1,0,0,0' is exactly the last 8
      // characters of its row.
      EXPECT_EQ(turned.lines[i].substr(turned.lines[i].size() - 8), ",1,0,0,0");
    }
    // Body 1 is the box; qw under 0.999 at any step counts as having turned.
    if (f[1] == "1" && q[0] < 0.999) tumbled = true;
  }
  EXPECT_TRUE(tumbled) << "the box thrown at the floor should turn";
}

TEST_F(ChamberSim, BadBoxesAreOneLineNamingTheOptionAndExitTwo) {
  const struct {
    std::string args, value;
  } cases[] = {
      {"--box 1,2", "1,2"},
      {"--box 1,2,3,4", "1,2,3,4"},
      {"--box 1,nan,3", "1,nan,3"},
      {"--box inf,0,0", "inf,0,0"},
      {"--box 0,0.5,0,1e39,0,0", "0,0.5,0,1e39,0,0"},
      {"--box 0,0.5,0@0", "0,0.5,0@0"},
      {"--box 0,0.5,0@x", "0,0.5,0@x"},
      {"--steps 10 --box 0,0.5,0@11", "11"},
      {"--box 0,0.5,0,0,0,0,0,0,0,0", "0,0.5,0,0,0,0,0,0,0,0"},
      {"--box 0,0.5,0,0,0,0,1,nan,0,0", "0,0.5,0,0,0,0,1,nan,0,0"},
      {"--box 0,0.5,0,0,0,0,3e38,3e38,0,0", "0,0.5,0,0,0,0,3e38,3e38,0,0"},
      {"--box 0,0.5,0,0,0,0,1,0,0", "0,0.5,0,0,0,0,1,0,0"},
      {"--box 0,0.5,0 --box-contacts soft", "soft"},
      {"--box 0,0.5,0 --set friction=2.5", "friction"},
  };
  // Every case must exit 2 with one stderr line that names the option (--set for the friction
  // case, --box for the rest) and quotes the offending value; for the start step past --steps 10
  // that value is just 11.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const SimRun r = run("--ctr " + ctrPath + " " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.lines.empty());
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
    EXPECT_NE(r.errors.find(c.args.find("--set") == std::string::npos ? "--box" : "--set"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find(c.value), std::string::npos) << r.errors;
  }
}

TEST_F(ChamberSim, BoxesAndOrientationInAnOptionsFile) {
  const std::string argsPath = dir + "sim_" + tag + ".args";
  {
    FILE* f = std::fopen(argsPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "--ctr %s\n--steps 30\n--box 0.5,0.5,0,0,0,0.01@5\n--orientation\n",
                 ctrPath.c_str());
    std::fclose(f);
  }
  // A file with boxes and no --box-contacts line was saved before the rigid
  // model: it runs with the early response.
  const SimRun fromFile = run("--args " + argsPath);
  const SimRun direct = run("--ctr " + ctrPath +
                            " --steps 30 --box 0.5,0.5,0,0,0,0.01@5 --orientation --box-contacts early");
  const SimRun rigid =
      run("--ctr " + ctrPath + " --steps 30 --box 0.5,0.5,0,0,0,0.01@5 --orientation");
  ASSERT_EQ(fromFile.status, 0) << fromFile.errors;
  // The file without --box-contacts matches the command line that says early, and differs from the
  // same command line left to its default.
  EXPECT_EQ(fromFile.lines, direct.lines);
  EXPECT_NE(fromFile.lines, rigid.lines);
  {
    FILE* f = std::fopen(argsPath.c_str(), "w");
    std::fprintf(f, "--ctr %s\n--steps 30\n--box 0.5,0.5,0,0,0,0.01@5\n--orientation\n--box-contacts rigid\n",
                 ctrPath.c_str());
    std::fclose(f);
  }
  // Once the file names rigid, it matches the command-line default.
  EXPECT_EQ(run("--args " + argsPath).lines, rigid.lines);
  {
    FILE* f = std::fopen(argsPath.c_str(), "w");
    std::fprintf(f, "--ctr %s\n--orientation yes\n", ctrPath.c_str());
    std::fclose(f);
  }
  const SimRun bad = run("--args " + argsPath);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find(":2: --orientation takes no value"), std::string::npos) << bad.errors;
  std::remove(argsPath.c_str());
}

// A box's start orientation: the quaternion is made of unit length, so a
// longer one turns the box alike; the inspector's full form runs as given.
TEST_F(ChamberSim, BoxesStartTurnedByTheirQuaternion) {
  const std::string base = "--ctr " + ctrPath + " --steps 60 --orientation --box 0.5,0.3,0,0,0,0,";
  const SimRun unit = run(base + "0.6,0.8,0,0");
  // 3,4,0,0 has length 5 and scales to 0.6,0.8,0,0, so both runs must print the same rows.
  const SimRun longer = run(base + "3,4,0,0");
  ASSERT_EQ(unit.status, 0) << unit.errors;
  EXPECT_EQ(unit.lines, longer.lines);
  // The box's first row: turned, by more than the step alone turns it.
  const std::vector<std::string> first = fields(unit.lines[2]);
  ASSERT_EQ(first[1], "1");
  EXPECT_NEAR(std::stod(first[12]), 0.6, 0.01);
  EXPECT_NEAR(std::stod(first[13]), 0.8, 0.01);
}

}  // namespace
