// What chamber-build says to its user: the summary, errors without
// cascades, warnings, and command-line and file faults that name
// themselves and give the system's reason.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Runs a shell command in dir; its standard output and error apart.
struct Ran {
  // The tool's exit code when it ended normally, or -1 when it did not exit, for example because a
  // signal killed it.
  int status;
  std::string out, err;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, which the
// first test uses to see that no 0.ctr was written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Moves into dir first, so relative arguments such as d.txt and out resolve there. Standard output
// goes to out.log and standard error to err.log in the same folder, and both are read back once
// the command returns. CHAMBER_BUILD_TOOL is a string macro supplied by the build.
Ran RunTool(const std::string& dir, const std::string& arguments) {
  const std::string command = "cd " + dir + " && " + CHAMBER_BUILD_TOOL + " " + arguments + " >out.log 2>err.log";
  // std::system returns a wait status, not the exit code itself. WIFEXITED and WEXITSTATUS unpack
  // it.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir + "/out.log"), Slurp(dir + "/err.log")};
}

// The tests search for this line anywhere in standard error only to learn whether the usage text
// was printed.
const char* const kUsageFirstLine = "Usage: chamber-build DESCRIPTION [DIRECTORY]";

class ChamberBuildMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: ctest runs the tests side by side.
    dir = ::testing::TempDir() + "chamber_build_messages_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
          std::to_string(getpid());
    // The rm -rf runs first, so a folder left under the same name by an earlier run is emptied
    // before the tests write into it.
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the tool reads it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  std::string dir;
};

TEST_F(ChamberBuildMessages, DescriptionsGiveOneMessagePerFault) {
  const std::string box = " gravity 0 -1 0\n box -2 0 -2  2 3 2\nend\n";
  // Each case has a label for the trace, the description text, the expected exit code and the
  // exact standard error. The code is 2 for a faulty description and 0 for a chamber that was
  // built, even when a warning was printed.
  const struct {
    const char* what;
    std::string text;
    int status;
    std::string err;
  } cases[] = {
      {"an empty file: its problem, with no line 0", "", 2, "d.txt: error: the chamber has no rooms\n"},
      {"a room defined twice: one error, not one per line of its body",
       "room a\n" + box + "room a\n gravity 0 -1 0\n box 3 0 -2 5 3 2\n side -x open\nend\n", 2,
       "d.txt:5: error: room 'a' is defined twice\n"},
      {"a faulty line inside the twice-defined room still has its own error",
       "room a\n" + box + "room a\n gravity 0 -1 0\n wobble\nend\n", 2,
       "d.txt:5: error: room 'a' is defined twice\nd.txt:7: error: unknown statement 'wobble'\n"},
      {"a room without a name: one error", "room\n" + box, 2,
       "d.txt:1: error: write 'room NAME' (a name of letters, digits, '_' and '-')\n"},
      {"a material colour above 1", "material m 0.5 1.5 0\nroom a\n" + box, 2,
       "d.txt:1: error: colour components go from 0 to 1, and 1.5 does not\n"},
      {"a room colour below 0", "room a\n colour -0.1 0 0\n" + box, 2,
       "d.txt:2: error: colour components go from 0 to 1, and -0.1 does not\n"},
      {"a face light above 1", "room a\n gravity 0 -1 0\n box -2 0 -2  2 3 2\n side +y light 2 2 2\nend\n", 2,
       "d.txt:4: error: colour components go from 0 to 1, and 2 does not\n"},
      {"colours at the ends of the range build", "material m 0 1 0\nroom a\n colour 1 1 1\n" + box, 0, ""},
      {"no room holds the ball's start: a warning, and the chamber is built",
       "room far\n gravity 0 -1 0\n box 5 0 5  6 1 6\nend\n", 0,
       "d.txt: warning: no room holds the ball's start (0, 0.5, 0): the ball will float there\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The out folder is removed before each case. Otherwise a 0.ctr left by an earlier good case
    // would make a failing case look as if it had written files.
    std::system(("rm -rf " + dir + "/out").c_str());
    Write("d.txt", c.text);
    const Ran r = RunTool(dir, "d.txt out");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // For a good case, 0.ctr must exist and be non-empty. For a failing case, Slurp finds no file
    // and returns an empty string.
    EXPECT_EQ(Slurp(dir + "/out/0.ctr").empty(), c.status != 0) << "files are written only for a good chamber";
  }
}

// A wrong line is one error: what follows from it alone (the sides of a box
// that was not read, the uses of a material that was not defined, a room
// left open by a wrong 'end') is not reported again, while a fault of its
// own, in the same room or another, still is.
TEST_F(ChamberBuildMessages, AWrongLineGivesOneErrorAndNoFollowOnErrors) {
  // There is one side line for each face of a box. Each would become a follow-on error if the box
  // it belongs to was not read.
  const std::string sides = " side -x open\n side +x colour 1 0 0\n side -y\n side +y light 1 1 1\n"
                            " side -z open\n side +z open\n";
  // This valid room is appended after the faulty one. It shows that reading goes on after 'end'
  // and reports nothing more for a sound room.
  const std::string good = "room b\n gravity 0 -1 0\n box -2 0 -2  2 3 2\nend\n";
  const struct {
    const char* what;
    std::string text;
    std::string err;
  } cases[] = {
      {"a box with five numbers, then its six sides",
       "room a\n gravity 0 -1 0\n box 0 0 0 1 1\n" + sides + "end\n" + good,
       "d.txt:3: error: write 'box X0 Y0 Z0 X1 Y1 Z1' (two opposite corners)\n"},
      {"a box with a word for a number, then its sides",
       "room a\n gravity 0 -1 0\n box 0 0 0 1 1 one\n" + sides + "end\n" + good,
       "d.txt:3: error: 'one' is not a number\n"},
      {"a flat box, then its sides", "room a\n gravity 0 -1 0\n box 0 0 0 1 0 1\n" + sides + "end\n" + good,
       "d.txt:3: error: the box is flat\n"},
      {"a side's own faults after a wrong box are still named",
       "room a\n gravity 0 -1 0\n box 0 0 0 1 1\n side -w open\n side +y colour nothing\nend\n" + good,
       "d.txt:3: error: write 'box X0 Y0 Z0 X1 Y1 Z1' (two opposite corners)\n"
       "d.txt:4: error: no side '-w' (sides are -x, +x, -y, +y, -z, +z)\n"
       "d.txt:5: error: no material named 'nothing'\n"},
      {"a side with no box at all, in another room than a wrong box",
       "room a\n gravity 0 -1 0\n box 0 0 0 1 1\n side -x open\nend\n"
       "room c\n gravity 0 -1 0\n side -x open\nend\n" + good,
       "d.txt:3: error: write 'box X0 Y0 Z0 X1 Y1 Z1' (two opposite corners)\n"
       "d.txt:8: error: 'side' needs a 'box' earlier in the room\n"},
      {"a wrong material, then its uses",
       "material m 0.5 1.5 0\nroom a\n colour m\n gravity 0 -1 0\n box -2 0 -2  2 3 2\n side +y colour m\n"
       " face 0 0 0  1 0 0  0 0 1 colour m\nend\n",
       "d.txt:1: error: colour components go from 0 to 1, and 1.5 does not\n"},
      {"words after 'end': the room still ends there",
       "room a\n gravity 0 -1 0\n box -2 0 -2  2 3 2\nend now\n" + good,
       "d.txt:4: error: unexpected 'now'\n"},
  };
  // Here the out folder is not cleared between cases. Only the exit code and standard error are
  // checked, and every case must fail with status 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("d.txt", c.text);
    const Ran r = RunTool(dir, "d.txt out");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

// One box gives 6 faces and two give 12. The nouns in the summary change between 1 room and 2
// rooms. The second room's 'gravity none' must be accepted without any error.
TEST_F(ChamberBuildMessages, TheSummaryCountsInTheSingularAndPlural) {
  Write("one.txt", "room a\n gravity 0 -1 0\n box -2 0 -2  2 3 2\nend\n");
  Ran r = RunTool(dir, "one.txt out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "chamber-build: 1 room, 6 faces (0 open) from one.txt\n");
  Write("two.txt", "room a\n gravity 0 -1 0\n box -2 0 -2  2 3 2\nend\nroom b\n gravity none\n box 2 0 -2  4 3 2\nend\n");
  r = RunTool(dir, "two.txt out");
  EXPECT_EQ(r.out, "chamber-build: 2 rooms, 12 faces (0 open) from two.txt\n");
}

// A misused command line exits with 2 and prints the usage after the first line. A file that
// cannot be read exits with 1, gives the system's reason and prints no usage.
TEST_F(ChamberBuildMessages, CommandLineAndFileFaultsNameThemselves) {
  // This directory stands where a file is expected, for the two 'Is a directory' cases.
  std::system(("mkdir -p " + dir + "/a-directory").c_str());
  const struct {
    std::string arguments;
    int status;
    std::string firstLine;  // of standard error
    bool usage;             // the usage follows
  } cases[] = {
      {"--bogus", 2, "chamber-build: unknown option '--bogus'", true},
      {"d.txt out --bogus", 2, "chamber-build: unknown option '--bogus'", true},
      {"", 2, "chamber-build: no description given", true},
      {"--describe", 2, "chamber-build: --describe needs a container file", true},
      {"missing.txt out", 1, "chamber-build: cannot read missing.txt: No such file or directory", false},
      {"a-directory out", 1, "chamber-build: cannot read a-directory: Is a directory", false},
      {"--describe missing.ctr", 1,
       "chamber-build: cannot open container file 'missing.ctr': No such file or directory", false},
      {"--describe a-directory", 1, "chamber-build: cannot read container file 'a-directory': Is a directory",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Ran r = RunTool(dir, c.arguments);
    EXPECT_EQ(r.status, c.status);
    // Only the first line of standard error is compared exactly. When there is no newline, find
    // returns npos and substr takes the whole text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
    EXPECT_EQ(r.err.find(kUsageFirstLine) != std::string::npos, c.usage) << r.err;
    // No fault may write anything to standard output.
    EXPECT_EQ(r.out, "");
  }
  const Ran version = RunTool(dir, "--version");
  EXPECT_EQ(version.status, 0);
  // CHAMBER_VERSION is a string macro from the build. The version goes to standard output, with
  // exit code 0.
  EXPECT_EQ(version.out, std::string("chamber-build ") + CHAMBER_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

// Words from the description are shown back cut to a readable length, with
// control characters escaped, so that a damaged or hostile file cannot
// flood the terminal or drive it.
TEST_F(ChamberBuildMessages, EchoedWordsAreCutAndEscaped) {
  // The word is 1 << 20 = 1,048,576 letters long. The expected message keeps the first 64,
  // followed by "...".
  const std::string longWord(1 << 20, 'w');
  const struct {
    const char* what;
    std::string text;
    std::string err;
  } cases[] = {
      {"a megabyte word", longWord + "\n",
       "d.txt:1: error: '" + std::string(64, 'w') +
           "...' outside a room (rooms start with 'room NAME')\n"},
      {"escape sequences", "\x1b[2J\x1b]0;owned\x07\n",
       "d.txt:1: error: '\\x1b[2J\\x1b]0;owned\\x07' outside a room (rooms start with 'room NAME')\n"},
      {"a room name", "room " + longWord + "\n gravity 0 -1 0\nend\n",
       "d.txt:1: error: room '" + std::string(64, 'w') + "...' has no faces\n"},
  };
  // Each case is rewritten to d.txt and must fail with status 2. The whole of standard error is
  // compared, so any extra line would fail the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("d.txt", c.text);
    const Ran r = RunTool(dir, "d.txt out");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

// Whatever stands at the description's name is read without waiting on it.
TEST_F(ChamberBuildMessages, ANamedPipeIsRefusedAtOnce) {
  // The pipe is made with mode 0600, and the test stops if it cannot be made. Nothing ever writes
  // to it, so a tool that opened it for reading and waited would hang this test.
  ASSERT_EQ(mkfifo((dir + "/pipe.txt").c_str(), 0600), 0);
  const Ran r = RunTool(dir, "pipe.txt out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chamber-build: cannot read pipe.txt: Is a named pipe\n");
  // The same refusal is required for the --describe path, with that path's own wording of the
  // message.
  const Ran describe = RunTool(dir, "--describe pipe.txt");
  EXPECT_EQ(describe.status, 1);
  EXPECT_EQ(describe.err,
            "chamber-build: cannot read container file 'pipe.txt': Is a named pipe\n");
}

}  // namespace
