// Options files (--args) as untrusted input: the accepted forms, and one
// error naming the file and line for everything else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/chamber-sim/options.h"

namespace {

// Each test writes its text to one real file in the test's temporary directory and removes it in
// TearDown, so every error can be checked for the exact path it names.
class OptionsFile : public ::testing::Test {
 protected:
  // The process id in the name keeps separate test processes that share the temporary directory
  // from writing the same file.
  std::string path = ::testing::TempDir() + "options_" + std::to_string(getpid()) + ".txt";
  void TearDown() override { std::remove(path.c_str()); }
  void write(const std::string& text) {
    // Binary mode hands the bytes to the parser exactly as written, so a "\r\n" ending or a NUL
    // byte inside the text is not changed on the way.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Writing by size rather than as a C string carries a NUL inside the text into the file.
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
};

TEST_F(OptionsFile, ReadsOneOptionPerLineWithCommentsAndBlankLines) {
  // Comments, blank lines, a CRLF ending, a leading tab and padding are mixed in; "--ctr" keeps
  // the space inside "my chamber.ctr" and drops the ones around it.
  write("# a comment\n\n--ctr   my chamber.ctr  \r\n\t--steps 40\n--start 1,2,3\n"
        "--push 0.5,0,0@2:4\n--body 1,0,0\n--body 1,2,3,-0.5,0,1e-3@7\n  # indented comment\n");
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile(path, &options, &error)) << error;
  EXPECT_EQ(options.ctrPath, "my chamber.ctr");
  // The ctr option is on the file's third line, counting the comment and the blank line before it,
  // so lines are numbered as written from 1, not by option.
  EXPECT_EQ(options.ctrWhere, path + ":3");
  EXPECT_EQ(options.steps, 40u);
  EXPECT_EQ(options.start.z, 3.0f);
  ASSERT_EQ(options.pushes.size(), 1u);
  EXPECT_EQ(options.pushes[0].from, 2u);
  ASSERT_EQ(options.extraBodies.size(), 2u);
  // "--body 1,0,0" has no "@": the body joins at step 1, and with only three numbers its velocity
  // is zero.
  EXPECT_EQ(options.extraBodies[0].step, 1u);
  EXPECT_EQ(options.extraBodies[0].velocity.x, 0.0f);
  EXPECT_EQ(options.extraBodies[1].velocity.x, -0.5f);
  EXPECT_EQ(options.extraBodies[1].velocity.z, 1e-3f);
  EXPECT_EQ(options.extraBodies[1].step, 7u);
  EXPECT_TRUE(SimOptions_Check(options, &error));
}

// Each case must fail in the parse or in the check, with a message that starts with
// "<path>:<line>: ", contains the expected text and is a single line.
TEST_F(OptionsFile, EveryFaultIsOneMessageWithTheFileAndLine) {
  const struct {
    const char* text;
    int line;  // 0: no line
    const char* says;
  } cases[] = {
      {"--steps 10\n--frobnicate 3\n", 2, "unknown option '--frobnicate'"},
      {"--steps\n", 1, "--steps needs a value"},
      {"steps 10\n", 1, "unknown option 'steps'"},
      {"--help x\n", 1, "--help cannot be used inside an options file"},
      {"--version\n", 1, "--version cannot be used inside an options file"},
      {"--stats 1\n", 1, "--stats takes no value"},
      {"\n\n--steps ten\n", 3, "bad value 'ten' for --steps"},
      {"--start 1,2\n", 1, "bad value '1,2' for --start"},
      {"--push 1,0,0@5:2\n", 1, "bad value '1,0,0@5:2' for --push"},
      {"--push 1,0,0@0:2\n", 1, "for --push"},
      {"--push 1,0,inf\n", 1, "for --push"},
      {"--body 1,2,3,4\n", 1, "for --body"},
      {"--body 1,2,3,4,5,6@0\n", 1, "for --body"},
      {"--body 1,2,3@\n", 1, "for --body"},
      {"--body 1,2,3,4,5,6,7\n", 1, "for --body"},
      {"--args other.txt\n", 1, "--args cannot be used inside an options file"},
      {"--steps 1\0\n", 1, "control character"},
      {"--steps 5\n--body 0,0,0@6\n", 2, "--body joins before step 6, beyond --steps 5"},
      {"--steps 5\n--box 0,0,0@6\n", 2, "--box '0,0,0@6': joins before step 6, beyond --steps 5"},
      {"--box 1,2,nan\n", 1, "bad value '1,2,nan' for --box"},
      {"--view-angles 1,2,3\n", 1, "bad value '1,2,3' for --view-angles"},
      {"--view-angles 1,2,3@4:2\n", 1, "for --view-angles"},
      {"--view-angles 1,2@0:2\n", 1, "for --view-angles"},
      {"--view-frame 1,0,0,0,1,0,0,0@0:1\n", 1, "for --view-frame"},
      // A camera frame that spans no space, or whose columns are no unit
      // vectors, would leave the eye without a direction.
      {"--view-frame 0,0,0,0,0,0,0,0,0@50:150\n", 1, "bad value '0,0,0,0,0,0,0,0,0@50:150' for "
                                                   "--view-frame"},
      {"--view-frame 1,0,0,1,0,0,0,0,1@0:1\n", 1, "span space"},
      {"--view-frame 1,0,0,0,1,0,0,0,0@0:1\n", 1, "for --view-frame"},
      {"--view-frame 1,0,0,0,0.6,0.8,0,0.6,0.8@0:1\n", 1, "for --view-frame"},
      {"--view-frame 1,0,0,0,1,0,0,1,1e-7@0:1\n", 1, "for --view-frame"},
      {"--view-frame 3000,0,0,0,1,0,0,0,1@0:1\n", 1, "for --view-frame"},
      {"--view-frame 1e-30,0,0,0,1e-30,0,0,0,1e-30@0:1\n", 1, "for --view-frame"},
      // A number below every float is no float; a subnormal one is (below).
      {"--push 1e-46,0,0\n", 1, "bad value '1e-46,0,0' for --push"},
      {"--view-outside 0@0:1\n", 1, "for --view-outside"},
      {"--view-outside -1@0:1\n", 1, "for --view-outside"},
      {"--view-debug 1,2,nan@0:0\n", 1, "for --view-debug"},
      // --force: too few numbers, non-finite, a body not there yet, steps out of range.
      {"--force 1,0,0@2\n", 1, "bad value '1,0,0@2' for --force"},
      {"--force 0:1,0@2\n", 1, "bad value '0:1,0@2' for --force"},
      {"--force 0:1,nan,0\n", 1, "for --force"},
      {"--force 0:1,0,1e39@1:3\n", 1, "for --force"},
      {"--force -1:1,0,0\n", 1, "for --force"},
      {"--force 0:1,0,0@0\n", 1, "for --force"},
      {"--force 0:1,0,0@4:3\n", 1, "for --force"},
      {"--force 0:1,0,0@2:\n", 1, "for --force"},
      {"--steps 9\n--force 1:1,0,0@3\n", 2, "--force '1:1,0,0@3': no body 1 at step 3 (1 body)"},
      {"--steps 9\n--body 0,0,0@4\n--force 1:1,0,0@3:5\n", 3, "no body 1 at step 3 (1 body)"},
      {"--steps 9\n--body 0,0,0\n--force 2:1,0,0\n", 3, "no body 2 at step 1 (2 bodies)"},
      {"--steps 5\n--force 0:1,0,0@6:7\n", 2, "--force '0:1,0,0@6:7': step 6 is beyond --steps 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // The "\0" in the literal ends the C string, so c.text reads only "--steps 1"; the NUL and
    // newline are put back by building the string with an explicit length of 11.
    if (text == "--steps 1") text = std::string("--steps 1\0\n", 11);
    write(text);
    SimOptions options;
    std::string error;
    // The check runs only after a successful parse, since && stops early; both report into the
    // same error string, so a fault such as a body beyond --steps is tested the same way as a bad
    // value.
    const bool ok = SimOptions_ParseFile(path, &options, &error) && SimOptions_Check(options, &error);
    ASSERT_FALSE(ok);
    // rfind from position 0 can only match at the very start, so this tests that the message
    // begins with the path and line, e.g. "<path>:2: ".
    EXPECT_EQ(error.rfind(path + ":" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// What the window writes in "%.9g" reads back as itself: a subnormal
// number in a camera frame or a push, and a frame whose columns are not
// square to each other or not quite of length 1, as the camera turns them.
TEST_F(OptionsFile, SubnormalNumbersAndTurningFramesReadBack) {
  // These are numbers as "%.9g" writes them; the second frame's columns are neither of length 1
  // nor square to each other, and it must still be accepted.
  write("--push 1.40129846e-45,-1.17549421e-38,0\n"
        "--view-frame 0.930763602,0.33941102,-0.135938689,1.40129846e-45,0.371801525,0.928312242,"
        "0.365621656,-0.864039242,0.346059352@0:0\n"
        "--view-frame 1,0.322000027,0,0.3,1,0,0,0,1@1:3\n");
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseFile(path, &options, &error)) << error;
  ASSERT_EQ(options.pushes.size(), 1u);
  EXPECT_EQ(options.pushes[0].force.x, std::numeric_limits<float>::denorm_min());
  // nextafter(min, 0) is the largest subnormal float, so the parser must keep this value rather
  // than flush it to zero or refuse it.
  EXPECT_EQ(options.pushes[0].force.y, -std::nextafter(std::numeric_limits<float>::min(), 0.0f));
  // Both --view-frame lines are kept, in file order, under kViewFrame.
  ASSERT_EQ(options.view[kViewFrame].size(), 2u);
  EXPECT_EQ(options.view[kViewFrame][0].values[3], std::numeric_limits<float>::denorm_min());
}

// A missing file fails with its path in the message; a directory given as the file fails too.
TEST_F(OptionsFile, AMissingFileNamesIt) {
  SimOptions options;
  std::string error;
  EXPECT_FALSE(SimOptions_ParseFile(path + ".missing", &options, &error));
  EXPECT_NE(error.find(path + ".missing"), std::string::npos);
  EXPECT_FALSE(SimOptions_ParseFile(::testing::TempDir(), &options, &error));
}

// "--args" is read where it stands: the file's --steps 40 replaces the earlier 5, the later
// --steps 7 replaces that, and --start from the file remains.
TEST_F(OptionsFile, TheCommandLineReadsItInPlaceAndLaterOptionsStillApply) {
  write("--steps 40\n--start 1,2,3\n");
  const std::string args = path;
  const char* argv[] = {"chamber-sim", "--steps", "5", "--args", args.c_str(), "--steps", "7"};
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_Parse(7, argv, &options, &error)) << error;
  EXPECT_EQ(options.steps, 7u);
  EXPECT_EQ(options.start.x, 1.0f);
  // A body beyond the last step is refused on the command line too.
  const char* late[] = {"chamber-sim", "--steps", "3", "--body", "0,0,0,1,1,1@4"};
  // SimOptions_Parse alone refuses a body joining after the last step, with no separate
  // SimOptions_Check call.
  EXPECT_FALSE(SimOptions_Parse(5, late, &options, &error));
  EXPECT_NE(error.find("beyond --steps 3"), std::string::npos) << error;
}

}  // namespace
