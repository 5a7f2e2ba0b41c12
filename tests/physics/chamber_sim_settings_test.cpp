// chamber-sim's --set and --settings: when each setting starts, what a
// settings file gives, and every fault as one line with exit code 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/physics/container_writer.h"
#include "tests/physics/sim_run.h"

namespace {

// Runs the chamber-sim program on a one-room container file and checks how its --set, --settings
// and --args options change the printed rows or fail. SetUp writes the container file before each
// test, and every run passes it with --ctr, followed by that test's arguments. RunCommand gives
// back the exit status, the printed rows as lines, and the error text written to errPath. The
// temporary paths carry the process id, and TearDown removes all three whether or not a test
// created them.
class ChamberSimSettings : public ::testing::Test {
 protected:
  std::string dir = ::testing::TempDir();
  std::string tag = std::to_string(getpid());
  std::string ctrPath = dir + "simset_" + tag + ".ctr";
  std::string errPath = dir + "simset_" + tag + ".err";
  std::string filePath = dir + "simset_" + tag + ".txt";

  // A fatal failure here stops the test before its body runs, so no test ever starts the program
  // without a container file.
  void SetUp() override {
    ASSERT_TRUE(ctr::writeFile(ctrPath, ctr::encode({ctr::boxRoom({-1, 0, -1}, {1, 1, 1})})));
  }
  void TearDown() override {
    std::remove(ctrPath.c_str());
    std::remove(errPath.c_str());
    std::remove(filePath.c_str());
  }
  void write(const std::string& text) {
    ASSERT_TRUE(ctr::writeFile(filePath, std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  // Each call starts the program afresh, so two runs with equal arguments are expected to print
  // equal rows.
  SimRun run(const std::string& args) {
    return RunCommand(std::string(CHAMBER_SIM) + " --ctr " + ctrPath + " " + args, errPath);
  }
};

TEST_F(ChamberSimSettings, ASettingChangesTheRowsFromItsStepOn) {
  const SimRun plain = run("--steps 6");
  ASSERT_EQ(plain.status, 0) << plain.errors;
  EXPECT_EQ(plain.lines, run("--steps 6 --set gravity=0.02 --set passes=4").lines)
      << "the defaults given change nothing";
  const SimRun tuned = run("--steps 6 --set gravity=0.04@3");
  ASSERT_EQ(tuned.status, 0) << tuned.errors;
  ASSERT_EQ(tuned.lines.size(), plain.lines.size());
  // Seven rows for six steps: rows 0 to 2 must match the plain run and rows 3 to 6 must differ, so
  // a setting given @3 first shows in row 3.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(tuned.lines[i], plain.lines[i]);
  for (std::size_t i = 3; i < 7; ++i) EXPECT_NE(tuned.lines[i], plain.lines[i]);
  // The later of two settings of one step stands.
  EXPECT_EQ(run("--steps 6 --set gravity=0.04@3 --set gravity=0.02@3").lines, plain.lines);
}

TEST_F(ChamberSimSettings, ACommentAfterAValueIsAComment) {
  write("restitution 0.6 # bouncier\nmass 2\t#heavier\n");
  // Both a space and a tab before '#' must end the value; the result must equal the same values
  // given by --set.
  const SimRun fromFile = run("--steps 50 --settings " + filePath);
  ASSERT_EQ(fromFile.status, 0) << fromFile.errors;
  EXPECT_EQ(fromFile.errors, "");
  EXPECT_EQ(fromFile.lines, run("--steps 50 --set restitution=0.6 --set mass=2").lines);
}

TEST_F(ChamberSimSettings, ASettingsFileIsItsLinesFromStepOne) {
  write("# lighter, bouncier\nrestitution 0.6\n\nmass 2\n");
  const SimRun fromFile = run("--steps 200 --settings " + filePath);
  const SimRun given = run("--steps 200 --set restitution=0.6 --set mass=2");
  ASSERT_EQ(fromFile.status, 0) << fromFile.errors;
  EXPECT_EQ(fromFile.lines, given.lines);
  EXPECT_NE(fromFile.lines, run("--steps 200").lines);
  // In an options file, --set and --settings act as on the command line.
  write("--steps 200\n--set restitution=0.6\n--set mass=2@1\n");
  EXPECT_EQ(run("--args " + filePath).lines, given.lines);
}

TEST_F(ChamberSimSettings, TheLeastMassAndRadiusAndTheFloatsAboveThemStepFinitely) {
  // Each value at the least accepted and at the next float up, alone and
  // together, for a ball dropped into the room and for one thrown about the
  // room: every number of a long run stays finite. (Mass 0.001 gave
  // infinities from step 64, 1e-40 from step 2.)
  const char* const settings[] = {
      "--set mass=0.0025",
      "--set mass=0.00250000018",
      "--set radius=1.17549435e-38",
      "--set radius=1.17549449e-38",
      "--set mass=0.0025 --set radius=1.17549435e-38",
      "--set mass=0.0025 --velocity 0.3,0.2,0.1 --push 0.05,0.02,0@1:3000",
  };
  for (const char* setting : settings) {
    // Twenty thousand steps printed every thousand give 21 rows, and every row but the first is
    // searched below.
    const SimRun r = run(std::string("--steps 20000 --every 1000 ") + setting);
    SCOPED_TRACE(setting);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.lines.size(), 21u);
    for (std::size_t i = 1; i < r.lines.size(); ++i) {
      // The rows are searched as text, so any field printed as "inf" or "nan" fails the case.
      EXPECT_EQ(r.lines[i].find("inf"), std::string::npos) << r.lines[i];
      EXPECT_EQ(r.lines[i].find("nan"), std::string::npos) << r.lines[i];
    }
  }
}

TEST_F(ChamberSimSettings, EveryFaultIsOneLineNamingTheOption) {
  struct Case {
    std::string args, file, says;
  };
  const Case cases[] = {
      {"--set speed=1", "", "chamber-sim: --set: unknown setting 'speed'"},
      {"--set gravity", "", "chamber-sim: --set: expected NAME=VALUE"},
      {"--set gravity=fast", "", "chamber-sim: --set: bad value 'fast' for gravity (a number"},
      {"--set mass=0", "", "chamber-sim: --set: bad value '0' for mass (a number from 0.0025"},
      {"--set mass=1e-40", "", "chamber-sim: --set: bad value '1e-40' for mass (a number from 0.0025 to 1000000)"},
      {"--set radius=1e-40", "", "chamber-sim: --set: bad value '1e-40' for radius (a number from 1.17549435e-38 to 1000)"},
      {"--set radius=-1", "", "chamber-sim: --set: bad value '-1' for radius"},
      {"--set passes=65", "", "chamber-sim: --set: bad value '65' for passes (a whole number"},
      {"--set gravity=inf", "", "chamber-sim: --set: bad value 'inf' for gravity"},
      {"--set gravity=0.1@0", "", "chamber-sim: --set: bad step '0'"},
      {"--steps 5 --set gravity=0.1@6", "", "chamber-sim: --set 'gravity=0.1@6': step 6 is beyond --steps 5"},
      {"--set", "", "chamber-sim: --set needs a value"},
      {"--settings FILE.gone", "", "chamber-sim: --settings: cannot open settings file"},
      {"--settings FILE", "gravity 0.03\nspin lots\n",
       "chamber-sim: --settings: 'FILE' line 2: bad value 'lots' for spin"},
      {"--args FILE", "--steps 3\n--set gravity=2\n",
       "chamber-sim: FILE:2: --set: bad value '2' for gravity (a number from -1 to 1)"},
      {"--args FILE", "--steps 3\n--set gravity=0.1@4\n",
       "chamber-sim: FILE:2: --set 'gravity=0.1@4': step 4 is beyond --steps 3"},
  };
  for (const Case& c : cases) {
    if (!c.file.empty()) write(c.file);
    // The FILE placeholder becomes the temporary path in both the arguments and the expected
    // message; "FILE.gone" thus names a file beside it that is never written.
    std::string args = c.args, says = c.says;
    for (std::string* text : {&args, &says})
      for (std::size_t at; (at = text->find("FILE")) != std::string::npos;)
        text->replace(at, 4, filePath);
    const SimRun r = run(args);
    SCOPED_TRACE(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.lines.empty());
    // rfind from position 0 matches only at the start, so the expected text is a prefix and cases
    // may leave the range or reason cut short.
    EXPECT_EQ(r.errors.rfind(says, 0), 0u) << r.errors;
    // The first newline must be the last character: the fault is exactly one line, ending in a
    // newline.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
  }
}

}  // namespace
