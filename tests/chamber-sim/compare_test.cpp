// A run compared with a saved CSV: identical rows pass, and the first
// difference is named by its line, step, body and column.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "session/session.h"
#include "tools/chamber-sim/compare.h"
#include "tools/chamber-sim/options.h"

namespace {

// Two rooms, passed with the count 2 to every row; the containers column shows them as '0 3'.
const std::uint32_t kRooms[] = {0, 3};

// Builds one CSV row ending in a newline in which only the step, the body and vy vary, so that a
// test can aim a difference at a single field.
std::string row(std::uint64_t step, std::size_t body, float vy) {
  return Replay_CsvRow(step, body, vec3f(0, 0.5f, 0), vec3f(0, vy, 0), vec3f(0, -1, 0), kRooms, 2);
}

// The run's rows against the saved text: true when identical, else the
// message.
std::pair<bool, std::string> compare(const std::vector<std::string>& run, const std::string& saved) {
  // The saved text is read from memory; no FileInput is set, so a failure here can only be a
  // difference.
  std::istringstream in(saved);
  CsvComparison comparison;
  comparison.saved = &in;
  comparison.name = "saved.csv";
  std::string error;
  // Rows are fed in order and the first mismatch stops the loop, so only the first difference is
  // ever reported.
  for (const std::string& line : run)
    if (!CsvComparison_Row(comparison, line, &error)) return {false, error};
  // End reports a saved file that still has lines after the run's last row.
  if (!CsvComparison_End(comparison, &error)) return {false, error};
  return {true, ""};
}

TEST(CsvComparison, IdenticalRowsPassAndTheFirstDifferenceIsNamed) {
  // The file lines are 1 for the header, 2 for step 1 body 0, 3 for step 1 body 1 and 4 for step 2
  // body 0; the messages below count them this way.
  const std::vector<std::string> run = {Replay_CsvHeader(), row(1, 0, -0.001f), row(1, 1, 0.25f),
                                        row(2, 0, -0.002f)};
  std::string saved;
  for (const std::string& line : run) saved += line;
  std::string changed = saved;
  changed.replace(changed.find("0.25"), 4, "0.26");
  std::string fewerRooms = saved;
  fewerRooms.replace(fewerRooms.rfind(",0 3\n"), 5, ",0\n");

  const struct {
    const char* what;
    std::string saved;
    const char* says;  // null: identical
  } cases[] = {
      {"identical", saved, nullptr},
      {"with CRLF line ends", [&] {
         std::string crlf;
         // Each row's trailing "\n" becomes "\r\n"; the expected result is a match, so CRLF line
         // ends count as no difference.
         for (const std::string& line : run) crlf += line.substr(0, line.size() - 1) + "\r\n";
         return crlf;
       }(), nullptr},
      {"one value", changed,
       "saved.csv:3: step 1, body 1, column vy: the run gives '0.25', the file has '0.26'"},
      {"the rooms", fewerRooms,
       "saved.csv:4: step 2, body 0, column containers: the run gives '0 3', the file has '0'"},
      {"a shorter file", saved.substr(0, saved.size() - run.back().size()),
       "saved.csv ends after line 3; the run goes on with step 2, body 0"},
      {"a longer file", saved + row(2, 1, 0), "saved.csv:5: the run has ended, the file goes on"},
      {"another header", "step,body,x\n" + saved.substr(Replay_CsvHeader().size()),
       "saved.csv:1: not the header of chamber-sim's CSV"},
      {"an empty file", "", "saved.csv ends after line 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // same must be true exactly when no message is expected, and the error must then be empty.
    const auto [same, error] = compare(run, c.saved);
    EXPECT_EQ(same, c.says == nullptr);
    EXPECT_EQ(error, c.says ? c.says : "");
  }
}

// A field of the saved file is shown cut to a readable length, its control
// characters escaped: a damaged file cannot flood or drive the terminal.
TEST(CsvComparison, FieldsOfTheFileAreShownCutAndEscaped) {
  const std::vector<std::string> run = {Replay_CsvHeader(), row(1, 0, -0.001f)};
  const std::string& rowOne = run[1];
  // The seventh field, vy.
  std::size_t vy = 0;
  // Each pass moves past one more comma; after six passes vy is the index just past the sixth
  // comma, where the seventh field starts.
  for (int comma = 0; comma < 6; ++comma) vy = rowOne.find(',', vy) + 1;
  // The field runs up to the next comma, so the value's own length is not assumed.
  const std::size_t vyLength = rowOne.find(',', vy) - vy;
  const std::string ours = rowOne.substr(vy, vyLength);
  const struct {
    const char* what;
    std::string value;
    std::string shown;
  } cases[] = {
      {"a megabyte value", std::string(1 << 20, '7'), "'" + std::string(64, '7') + "...'"},
      {"an escape sequence", "\x1b[31mred\x1b[0m", "'\\x1b[31mred\\x1b[0m'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = rowOne;
    // The run's value appears whole in the message, while the file's value appears as c.shown: cut
    // at 64 characters with "..." added, or with ESC written as \x1b.
    changed.replace(vy, vyLength, c.value);
    const auto [same, error] = compare(run, run[0] + changed);
    EXPECT_FALSE(same);
    EXPECT_EQ(error, "saved.csv:2: step 1, body 0, column vy: the run gives '" + ours +
                         "', the file has " + c.shown);
  }
}

// A saved file whose reading fails is not taken for a shorter one.
TEST(CsvComparison, AFailedReadIsNoDifference) {
  CsvComparison comparison;
  FileInput input(OpenFileToRead("/proc/self/mem"));  // its first read fails
  std::istream in(&input);
  comparison.saved = &in;
  // The FileInput is given beside the stream that reads through it. The expected message then
  // carries the system's reason, not the "ends after line" text of a short file.
  comparison.file = &input;
  comparison.name = "mem";
  std::string error;
  EXPECT_FALSE(CsvComparison_Row(comparison, Replay_CsvHeader(), &error));
  EXPECT_TRUE(comparison.readFailed);
  EXPECT_EQ(error, "cannot read mem after line 0: Input/output error");
}

// chamber-sim itself: a file it cannot read to compare with is no
// difference (exit 1) but a fault (exit 2), with the system's reason.
TEST(ChamberSimCompare, AFileThatCannotBeReadEndsWithItsReason) {
  // mkdtemp writes the unique name into pattern itself.
  char pattern[] = "/tmp/chamber-compare-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Each entry makes the --compare target unreadable in its own way: a directory, a FIFO, and a
  // link to a file whose read fails; "missing" is never created.
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/proc/self/mem", (dir + "/failing").c_str()), 0);
  std::ofstream(dir + "/0.ctr", std::ios::binary) << std::string(4, '\0');  // no rooms
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"folder", "chamber-sim: cannot open 'folder' to compare with: Is a directory\n"},
      {"missing", "chamber-sim: cannot open 'missing' to compare with: No such file or directory\n"},
      {"pipe", "chamber-sim: cannot open 'pipe' to compare with: Is a named pipe\n"},
      {"failing", "chamber-sim: cannot read failing after line 0: Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // cd makes the relative names resolve inside dir, and both output streams land in files there.
    const std::string command = "cd " + dir + " && " + CHAMBER_SIM + " --steps 2 --compare " +
                                c.name + " >out.log 2>err.log";
    // std::system returns a wait status, which is decoded with WIFEXITED and WEXITSTATUS.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream err(dir + "/err.log");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // After the warning about a chamber without rooms.
    EXPECT_EQ(text.substr(text.size() < std::strlen(c.says) ? 0 : text.size() - std::strlen(c.says)),
              c.says)
        << text;
  }
  // dir holds only mkdtemp's characters, so the single quotes suffice.
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(ContainerDigestOption, SixtyFourHexDigitsKeptInLowerCase) {
  // Upper-case hex is accepted and stored in lower case.
  const std::string upper(64, 'A');
  const char* argv[] = {"chamber-sim", "--ctr-sha256", upper.c_str(), "--compare", "run.csv"};
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_Parse(5, argv, &options, &error)) << error;
  EXPECT_EQ(options.ctrSha256, std::string(64, 'a'));
  EXPECT_EQ(options.comparePath, "run.csv");
  // These are rejected: one digit short, one digit over, and a non-hex digit at the right length.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g')}) {
    SimOptions other;
    EXPECT_FALSE(SimOptions_ParseText("--ctr-sha256 " + bad + "\n", "r.txt", &other, &error));
    // The echoed value is cut to 64 characters, with "..." only when it is longer, so the 65-digit
    // case shows 64 digits.
    EXPECT_EQ(error, "r.txt:1: bad value '" + bad.substr(0, 64) + (bad.size() > 64 ? "..." : "") +
                         "' for --ctr-sha256 (64 hexadecimal digits)");
  }
}

TEST(ContainerDigestOption, WrittenIntoASavedReplayOnlyWhenKnown) {
  SessionLog log;
  // With no digest in the log, no --ctr-sha256 line is written.
  EXPECT_EQ(Replay_OptionsText(log, 0, "0.ctr").find("--ctr-sha256"), std::string::npos);
  log.ctrSha256 = std::string(64, 'b');
  SimOptions options;
  std::string error;
  ASSERT_TRUE(SimOptions_ParseText(Replay_OptionsText(log, 0, "0.ctr"), "r.txt", &options, &error))
      << error;
  EXPECT_EQ(options.ctrSha256, log.ctrSha256);
  // The option's origin is kept as file:line; the digest is the fifth line of the text
  // Replay_OptionsText writes for this log.
  EXPECT_EQ(options.ctrSha256Where, "r.txt:5");
}

}  // namespace
