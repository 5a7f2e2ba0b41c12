/*
 * Tests the launcher's command-line parsing, the check that refuses unsafe film outputs, and the
 * help and usage texts. Each parse case goes through a helper that prepends a program name, then
 * checks either the fields of LaunchOptions or the exact error text. Errors must stay on one line
 * and show control characters escaped. Launch_Prepare runs against a temporary directory holding a
 * link, a named pipe and a regular file. The help tests check that the usage comes first and that
 * every option the help lists also appears in the usage.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include "launch/launch.h"

namespace {

// The result of one parse: whether it succeeded, the options it filled and the error it gave.
struct Parsed {
  bool ok;
  LaunchOptions options;
  std::string error;
};

// Takes the list by value so it can insert "chamber" as argv[0]; callers list only the arguments
// after the program name.
Parsed parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "chamber");
  Parsed parsed;
  parsed.ok = Launch_ParseArguments(static_cast<int>(arguments.size()), arguments.data(),
                                    parsed.options, parsed.error);
  return parsed;
}

TEST(LaunchArguments, AcceptedCommandLines) {
  struct Case {
    std::vector<const char*> arguments;
    std::string directory, replayPath;
    bool help, version;
  };
  const Case cases[] = {
      {{}, "", "", false, false},
      {{"some/dir"}, "some/dir", "", false, false},
      {{"--replay", "replay-0001.txt"}, "", "replay-0001.txt", false, false},
      {{"dir", "--replay", "r.txt"}, "dir", "r.txt", false, false},
      {{"--replay", "r.txt", "dir"}, "dir", "r.txt", false, false},
      // A file name that looks like an option is still the option's value.
      {{"--replay", "--help"}, "", "--help", false, false},
      {{"--help"}, "", "", true, false},
      {{"-h"}, "", "", true, false},
      {{"--version"}, "", "", false, true},
      // "--" ends the options, so a directory may start with a dash.
      {{"--", "-odd"}, "-odd", "", false, false},
      {{"-"}, "-", "", false, false},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    // The trace shows only the first argument, so cases that share one (such as "--replay") are
    // told apart by the failing expectation, not the label.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    // ASSERT leaves the whole test at the first refused line, so the cases after it go unchecked
    // until that one passes.
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.directory, c.directory);
    EXPECT_EQ(parsed.options.replayPath, c.replayPath);
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_EQ(parsed.options.version, c.version);
  }
}

TEST(LaunchArguments, RejectedCommandLinesSayWhy) {
  struct Case {
    std::vector<const char*> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--fullscreen"}, "unknown option '--fullscreen'"},
      {{"-x"}, "unknown option '-x'"},
      {{"dir", "--replay"}, "option '--replay' needs a file name"},
      {{"--replay", ""}, "option '--replay' needs a file name"},
      {{"a", "b"}, "more than one directory given ('a' and 'b')"},
      {{""}, "empty directory name"},
      {{"--replay", "a.txt", "--replay", "b.txt"},
       "option '--replay' given twice ('a.txt' and 'b.txt'): a window plays one replay"},
      // Control characters are shown escaped: an escape sequence in an
      // argument never reaches the terminal.
      {{"--\x1b[2J"}, "unknown option '--\\x1b[2J'"},
      {{"a\rb", "c\n"}, "more than one directory given ('a\\rb' and 'c\\n')"},
      {{"--replay", "a\x1b]0;x\x07", "--replay", "b"},
       "option '--replay' given twice ('a\\x1b]0;x\\x07' and 'b'): a window plays one replay"},
      {{"--replay", "r", "--video", "v", "--video-size", "\x1b[H"},
       "option '--video-size': bad size '\\x1b[H' (WxH, each side from 2 to 16384 pixels and "
       "(W+128)*(H+128) at most 268435455, the encoder's largest frame: 16384x16128 or "
       "16254x16254)"},
      {{"--replay", "r", "--video", "v", "--video-view", "\t"},
       "option '--video-view': bad view '\\t' (ball, outside or outside:DISTANCE with DISTANCE "
       "from 0.05 to 20)"},
      {{"--replay", "r", "--video", "v", "--video-show", "rooms,\x9b"},
       "option '--video-show': unknown instrument '\\x9b' (rooms, ball-rooms, contacts, "
       "plots, help)"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    // Indexing [0] relies on every rejected case having at least one argument.
    EXPECT_FALSE(parsed.ok) << c.arguments[0];
    EXPECT_EQ(parsed.error, c.error);
    // A user sees the error as a single line; this also proves that the "c\n" case was escaped
    // rather than passed through.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

// A film replaces only a regular file at its name: a link (never written
// through), a named pipe, a device or a directory there is refused before
// anything is drawn, with exit code 2.
TEST(LaunchPrepare, AFilmNeverReplacesALinkOrASpecialFile) {
  // The process id keeps parallel runs apart; mkdir fails if the directory already exists, and the
  // ASSERT then stops the test.
  const std::string dir = ::testing::TempDir() + "launch_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string target = dir + "/target", link = dir + "/link.mp4", pipe = dir + "/pipe.mp4",
                    regular = dir + "/old.mp4";
  // Opening with "w" creates both files empty: one is the link's target and one is an existing
  // film that may be replaced.
  for (const std::string& file : {target, regular}) std::fclose(std::fopen(file.c_str(), "w"));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // mkfifo creates the named pipe that a film must not replace.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string out;
    int code;
  } cases[] = {
      {link, 2}, {pipe, 2}, {"/dev/null", 2}, {dir, 2},
      {regular, Launch_Continue}, {dir + "/new.mp4", Launch_Continue},
  };
  // Each case builds a full command line for a film; only the output path differs between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const char* argv[] = {"chamber", "--replay", "r.txt", "--video", c.out.c_str()};
    // The count 5 must match the number of entries in argv.
    EXPECT_EQ(Launch_Prepare(5, argv), c.code);
  }
  // The files are removed first because rmdir succeeds only on an empty directory.
  for (const std::string& file : {target, regular, link, pipe}) std::remove(file.c_str());
  rmdir(dir.c_str());
}

TEST(LaunchHelp, StartsWithTheUsageAndListsEveryKey) {
  const std::string help = Launch_HelpText();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(help.rfind(Launch_UsageText(), 0), 0u);
  EXPECT_NE(help.find(Launch_KeyTable()), std::string::npos);
  EXPECT_NE(help.find("--help, -h "), std::string::npos) << "the short form is named";
  for (const char* key : {"ESC", "F9", "F11", "Alt + Enter", "Q", "F / S", "E / D", "R / W",
                          "left Ctrl", "Up / Down / Left / Right", "mouse"})
    EXPECT_NE(Launch_KeyTable().find(key), std::string::npos) << key;
}

// The usage printed on every refused command line is all a user sees then:
// each option the help lists must have its place in it.
TEST(LaunchHelp, UsageNamesEveryOption) {
  const std::string usage = Launch_UsageText();
  std::istringstream help(Launch_HelpText());
  int options = 0;
  for (std::string line; std::getline(help, line);) {
    // Option entries are the lines that start with two spaces and then "--".
    if (line.rfind("  --", 0) != 0) continue;
    // Takes the option name up to the first space or comma: "  --help, -h ..." gives find_first_of
    // = 8 and substr(2, 6) = "--help".
    const std::string option = line.substr(2, line.find_first_of(" ,", 2) - 2);
    ++options;
    EXPECT_NE(usage.find(option), std::string::npos) << option << " is missing from\n" << usage;
  }
  // Without this floor, a change to the help's layout would let the loop match nothing and pass.
  EXPECT_GE(options, 7) << "the help's option entries were not found";
}

}  // namespace

// The film settings land in options.video. "--video" needs "--replay", and the other video options
// need "--video".
TEST(LaunchArguments, FilmOptions) {
  {
    const Parsed parsed = parse({"--replay", "r.txt", "--video", "out.mp4", "--video-size",
                                 "320x240", "--video-view", "outside:1.5", "--video-show",
                                 "rooms,plots"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const VideoOptions& video = parsed.options.video;
    EXPECT_EQ(video.path, "out.mp4");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 240);
    EXPECT_EQ(video.view, VideoView::Outside);
    // Exact equality holds because 1.5 is exact in binary.
    EXPECT_EQ(video.outsideDistance, 1.5f);
    EXPECT_EQ(video.show, (std::vector<std::string>{"rooms", "plots"}));
  }
  // The largest films the encoder takes.
  for (const char* size : {"16384x16128", "16254x16254", "16384x2", "2x16384"}) {
    // Each size is at the limit: 16384x16128 gives (16512)*(16256) = 268419072, and 16254x16254
    // gives 16382² = 268369924; both are at most 268435455.
    const Parsed parsed = parse({"--replay", "r.txt", "--video", "a.mp4", "--video-size", size});
    EXPECT_TRUE(parsed.ok) << size << ": " << parsed.error;
  }
  {
    // The order of options does not matter: "--video" may come before the "--replay" it depends
    // on.
    const Parsed parsed = parse({"--video", "a.gif", "--replay", "r.txt", "--video-view", "ball"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.video.view, VideoView::Ball);
    EXPECT_EQ(parsed.options.video.width, 0);  // the window's size
  }
  {
    const Parsed parsed = parse({"--replay", "r.txt", "--video", "a.mp4", "--video-view", "outside"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // A bare "outside" takes the default distance of 0.25.
    EXPECT_EQ(parsed.options.video.outsideDistance, 0.25f);
  }
  struct Case {
    std::vector<const char*> arguments;
    std::string error;
  };
  // Each of these lines breaks a dependency between options, or leaves out a value.
  const Case rejected[] = {
      {{"--video", "a.mp4"}, "option '--video' needs '--replay FILE': a film is made of a replay"},
      {{"--replay", "r.txt", "--video"}, "option '--video' needs a file name"},
      {{"--replay", "r.txt", "--video-size", "64x48"}, "option '--video-size' needs '--video OUT'"},
      {{"--replay", "r.txt", "--video-show", "rooms"}, "option '--video-show' needs '--video OUT'"},
  };
  for (const Case& c : rejected) {
    const Parsed parsed = parse(c.arguments);
    EXPECT_FALSE(parsed.ok) << c.arguments[0];
    EXPECT_EQ(parsed.error, c.error);
  }
  // Bad values, each refused with the option's name.
  const struct {
    const char* option;
    const char* value;
  } bad[] = {
      {"--video-size", "640"},      {"--video-size", "640x"},    {"--video-size", "x480"},
      {"--video-size", "1x480"},    {"--video-size", "640x480x2"}, {"--video-size", "-640x480"},
      {"--video-size", "99999x480"}, {"--video-size", "16385x480"},
      // Beyond the encoder's largest frame, which it would refuse only once
      // the first frame is drawn.
      {"--video-size", "16384x16384"}, {"--video-size", "16384x16130"},
      {"--video-size", "16256x16256"},
      {"--video-view", "above"},    {"--video-view", "outside:"}, {"--video-view", "outside:0"},
      {"--video-view", "outside:21"}, {"--video-view", "outside:nan"},
      {"--video-view", "ball:2"},   {"--video-view", "outsider"},
      {"--video-show", "rooms,"},   {"--video-show", "lights"},  {"--video-show", "ROOMS"},
  };
  // A valid replay and output come first, so only the bad value can cause the refusal. For
  // example, 16384x16130 gives 16512*16258 = 268452096, which is over the limit.
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b.option) + " " + b.value);
    const Parsed parsed = parse({"--replay", "r.txt", "--video", "a.mp4", b.option, b.value});
    EXPECT_FALSE(parsed.ok);
    // The check covers only the start of the error, which must name the option; the rest of the
    // text is not compared.
    EXPECT_EQ(parsed.error.rfind(std::string("option '") + b.option + "'", 0), 0u) << parsed.error;
  }
}
