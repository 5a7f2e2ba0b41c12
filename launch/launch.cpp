// Parsing the command line and acting on it before the program starts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launch/launch.h"

#include "geometry/echo_text.h"
#include "video/video.h"

// Left default-constructed unless Launch_Prepare reaches its end and returns Launch_Continue.
LaunchOptions launchOptions;

// The text comes from the CHAMBER_VERSION macro, which must be defined wherever this file is
// compiled.
const char* const Launch_Version = CHAMBER_VERSION;

// The count below must match this array's length, and the error text in parseShow lists the same
// names by hand; all three change together.
const char* const Launch_VideoInstruments[] = {"rooms", "ball-rooms", "contacts", "plots", "help"};
const int Launch_VideoInstrumentCount = 5;

namespace {

// The value of an option at argv[i], or false with error set.
bool optionValue(int argc, const char* const* argv, int i, const char* what, std::string& error) {
  // Only checks; the caller advances i with argv[++i]. An empty next argument counts as missing,
  // but one starting with '-' is taken as the value, so "--video --help" films into a file named
  // "--help".
  if (i + 1 >= argc || argv[i + 1][0] == '\0') {
    error = "option " + EchoQuoted(argv[i]) + " needs " + what;
    return false;
  }
  return true;
}

// "WxH", each side a whole number from 2 to 16384, within the encoder's
// largest frame (Video_SizeFits).
bool parseSize(const std::string& text, int* width, int* height) {
  const std::size_t x = text.find('x');
  // At most five digits a side keeps atoi far from overflow. "1920x1080" passes with x at 4;
  // "x1080", "1920x", "19x20x30" and "-5x5" fail here, and the range is left to Video_SizeFits.
  if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 5 || text.size() - x - 1 > 5 ||
      text.find_first_not_of("0123456789x") != std::string::npos ||
      text.find('x', x + 1) != std::string::npos)
    return false;
  *width = std::atoi(text.substr(0, x).c_str());
  *height = std::atoi(text.substr(x + 1).c_str());
  return Video_SizeFits(*width, *height);
}

// "ball", "outside" or "outside:DISTANCE" with 0.05 <= DISTANCE <= 20.
bool parseView(const std::string& text, VideoOptions& video) {
  if (text == "ball") {
    video.view = VideoView::Ball;
    return true;
  }
  // compare on a text shorter than seven characters returns non-zero, so "out" is refused rather
  // than read past its end.
  if (text.compare(0, 7, "outside") != 0) return false;
  // Set before the distance is checked, so a refused "outside:99" still leaves Outside in video;
  // the caller then fails the whole parse.
  video.view = VideoView::Outside;
  if (text.size() == 7) return true;
  if (text[7] != ':' || text.size() == 8) return false;
  char* end = nullptr;
  const double distance = std::strtod(text.c_str() + 8, &end);
  // "outside:0.5" gives 0.5; "outside:0.5m" stops end at 'm' and is refused; "nan" fails both
  // comparisons, so the negated test refuses it.
  if (*end != '\0' || !(distance >= 0.05 && distance <= 20)) return false;
  video.outsideDistance = static_cast<float>(distance);
  return true;
}

// Names separated by commas, each one of Launch_VideoInstruments.
bool parseShow(const std::string& text, std::vector<std::string>& show, std::string& error) {
  // An empty name, as in "rooms,,plots" or a trailing comma, matches no instrument and is refused.
  // Repeated names are kept twice, and names append to show, so several --video-show options add
  // up.
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = text.find(',', begin);
    const std::string name = text.substr(begin, comma == std::string::npos ? std::string::npos
                                                                           : comma - begin);
    bool known = false;
    for (int i = 0; i < Launch_VideoInstrumentCount; ++i) known = known || name == Launch_VideoInstruments[i];
    if (!known) {
      error = "option '--video-show': unknown instrument " + EchoQuoted(name) + " (rooms, ball-rooms, "
              "contacts, plots, help)";
      return false;
    }
    show.push_back(name);
    if (comma == std::string::npos) return true;
    begin = comma + 1;
  }
}

}  // namespace

bool Launch_ParseArguments(int argc, const char* const* argv, LaunchOptions& options,
                           std::string& error) {
  // Once set, every later argument, even "-x", falls through to the directory branches.
  bool optionsEnded = false;  // after "--" every argument is a directory
  std::string usedVideoOption;  // one of the film's options given, for a message
  // Branch order matters: the option tests come first, then anything longer than "-" starting with
  // '-' is refused, so a lone "-" is a directory name.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      options.help = true;
    } else if (!optionsEnded && argument == "--version") {
      options.version = true;
    } else if (!optionsEnded && argument == "--replay") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "option '--replay' needs a file name";
        return false;
      }
      // A second --replay is an error, while a repeated --video or --video-size simply keeps the
      // last value.
      if (!options.replayPath.empty()) {
        error = "option '--replay' given twice (" + EchoQuoted(options.replayPath) + " and " +
                EchoQuoted(argv[i + 1]) + "): a window plays one replay";
        return false;
      }
      options.replayPath = argv[++i];
    } else if (!optionsEnded && argument == "--video") {
      if (!optionValue(argc, argv, i, "a file name", error)) return false;
      options.video.path = argv[++i];
    } else if (!optionsEnded && argument == "--video-size") {
      if (!optionValue(argc, argv, i, "a size WxH", error)) return false;
      if (!parseSize(argv[++i], &options.video.width, &options.video.height)) {
        error = "option '--video-size': bad size " + EchoQuoted(argv[i]) + " (WxH, " +
                kVideoSizeRule + ")";
        return false;
      }
    } else if (!optionsEnded && argument == "--video-view") {
      if (!optionValue(argc, argv, i, "ball, outside or outside:DISTANCE", error)) return false;
      if (!parseView(argv[++i], options.video)) {
        error = "option '--video-view': bad view " + EchoQuoted(argv[i]) +
                " (ball, outside or outside:DISTANCE with DISTANCE from 0.05 to 20)";
        return false;
      }
      // Only the last of --video-view and --video-show given is remembered; it names the option in
      // the message below.
      usedVideoOption = "--video-view";
    } else if (!optionsEnded && argument == "--video-show") {
      if (!optionValue(argc, argv, i, "a list of instruments", error)) return false;
      if (!parseShow(argv[++i], options.video.show, error)) return false;
      usedVideoOption = "--video-show";
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      error = "unknown option " + EchoQuoted(argument);
      return false;
    } else if (argument.empty()) {
      error = "empty directory name";
      return false;
    } else if (!options.directory.empty()) {
      error = "more than one directory given (" + EchoQuoted(options.directory) + " and " +
              EchoQuoted(argument) + ")";
      return false;
    } else {
      options.directory = argument;
    }
  }
  // width stays 0 unless --video-size parsed, so this detects it after the loop and names it in
  // preference to the others.
  if (options.video.width > 0) usedVideoOption = "--video-size";
  if (!usedVideoOption.empty() && options.video.path.empty()) {
    error = "option '" + usedVideoOption + "' needs '--video OUT'";
    return false;
  }
  // Checked after the film options above, so "--video-view ball" alone reports the missing --video
  // first.
  if (!options.video.path.empty() && options.replayPath.empty()) {
    error = "option '--video' needs '--replay FILE': a film is made of a replay";
    return false;
  }
  return true;
}

std::string Launch_UsageText() {
  return "usage: chamber [DIRECTORY] [--replay FILE]\n"
         "       chamber [DIRECTORY] --replay FILE --video OUT [--video-size WxH]\n"
         "               [--video-view ball|outside[:DISTANCE]] [--video-show LIST]\n"
         "       chamber --help | --version\n";
}

std::string Launch_HelpText() {
  return Launch_UsageText() +
         "Opens the test chamber window. Its files (\"vera.ttf\", \"config.dat\", \"0.ctr\",\n"
         "the OBJ and MTL files, \"messages.txt\") are read and written in the working\n"
         "directory, or in DIRECTORY when one is given.\n"
         "  DIRECTORY      run in this directory, as if started in it\n"
         "  --replay FILE  play a recorded session (replay-NNNN.txt) in the window;\n"
         "                 a relative FILE is found in DIRECTORY\n"
         "  --video OUT    with --replay: draw the replay off-screen, without a display,\n"
         "                 into the film OUT, one frame per physics step (62.5 a\n"
         "                 second): H.264 MP4, or an animated GIF (every second step)\n"
         "                 when OUT ends in .gif; then exit\n"
         "  --video-size WxH\n"
         "                 the film's size (default: the window's, from config.dat)\n"
         "  --video-view ball|outside[:DISTANCE]\n"
         "                 the eye on the ball, or outside it at DISTANCE (default\n"
         "                 0.25), looking along the ball's velocity (default: the\n"
         "                 view the replay recorded)\n"
         "  --video-show LIST\n"
         "                 instruments on in the film, as their keys would turn them\n"
         "                 on: rooms, ball-rooms, contacts, plots, help\n"
         "  --help, -h     this text\n"
         "  --version      the version\n"
         "\n" +
         Launch_KeyTable();
}

namespace {

// Exit code 2 for every command-line or directory error, the message line followed by the usage.
int refuse(const std::string& message) {
  fprintf(stderr, "chamber: %s\n%s", message.c_str(), Launch_UsageText().c_str());
  return 2;
}

}  // namespace

// Parses into a local, so launchOptions stays untouched on any failure. --help wins over
// --version, and both return before the directory is checked or entered.
int Launch_Prepare(int argc, const char* const* argv) {
  LaunchOptions options;
  std::string error;
  if (!Launch_ParseArguments(argc, argv, options, error)) return refuse(error);
  if (options.help) {
    fputs(Launch_HelpText().c_str(), stdout);
    // A failed flush, such as stdout closed or its disk full, turns success into exit code 1.
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    printf("chamber %s\n", Launch_Version);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (!options.directory.empty()) {
    struct stat status;
    const char* name = options.directory.c_str();
    // stat follows symbolic links, so a link to a directory is accepted; ENOENT gets plain words,
    // other errors strerror's.
    if (stat(name, &status) != 0) {
      const int reason = errno;
      return refuse("directory " + EchoQuoted(options.directory) + " " +
                    (reason == ENOENT ? "does not exist" : strerror(reason)));
    }
    if (!S_ISDIR(status.st_mode)) return refuse(EchoQuoted(options.directory) + " is not a directory");
    // Moving in first makes every later relative path, the replay and the film included, resolve
    // inside DIRECTORY.
    if (chdir(name) != 0) {
      const int reason = errno;
      return refuse("cannot enter directory " + EchoQuoted(options.directory) + ": " + strerror(reason));
    }
  }
  // The film's name, as it stands once in DIRECTORY: only a regular file is
  // replaced, never a link written through or a pipe or device written to.
  std::string why;
  if (!options.video.path.empty() && !Video_Replaceable(options.video.path, &why))
    return refuse("cannot write film " + EchoQuoted(options.video.path) + ": " + why +
                  " (a film replaces only a regular file)");
  // Copied only after every check has passed, just before the window is allowed to open.
  launchOptions = options;
  return Launch_Continue;
}
