// Command line of chamber-sim, and options files (--args) in the same form:
// one option with its value per line, '#' starting a comment line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/vector.h"
#include "tuning/tuning.h"

// A force added to a body's force before each step from `from` to `to`
// (1-based, inclusive). Body 0 is the ball (--push); others are numbered in
// the order they join (--force).
struct SimPush {
  vec3f force;
  std::uint64_t from = 1;
  std::uint64_t to = UINT64_MAX;
  std::uint32_t body = 0;
  std::string where;  // "FILE:LINE" when it came from an options file
  std::string text;   // the --force value as given, for messages; empty for --push
};

// A further body, with a start velocity, that joins the world just before
// step `step` (1: from the start): a sphere made like the ball (--body) or a
// box, a cube around a ball of the radius in force (--box).
struct SimBody {
  vec3f position;
  vec3f velocity;
  std::uint64_t step = 1;
  bool box = false;
  quatf orientation{1, 0, 0, 0};  // a box's start orientation, of unit length
  std::string where;  // "FILE:LINE" when it came from an options file
  std::string text;   // a --box value as given, for messages; empty for --body
};

// A setting that has its value from step `step` on (1: from the start).
struct SimSetting {
  Veruruve::Tuning::Change change;
  std::uint64_t step = 1;
  std::string where;  // "FILE:LINE" when it came from an options file
  std::string text;   // as given, for messages
};

// The parts of what the window's eye showed, as a saved replay records them
// (--view-angles, --view-frame, --view-outside, --view-debug). chamber-sim
// reads and checks these lines and computes nothing from them; the window's
// playback shows them.
enum SimViewPart { kViewAngles, kViewFrame, kViewOutside, kViewDebug, kViewPartCount };
// The numbers each part has: pitch, yaw, roll in degrees; the camera
// frame's three columns; the distance from outside in units; the three
// debug values.
constexpr int kViewPartValues[kViewPartCount] = {3, 9, 1, 3};

// One part of the view for the steps from..to (inclusive; 0 is the state
// before the first step).
struct SimViewRun {
  float values[9] = {};
  std::uint64_t from = 0, to = 0;
  std::string where;  // "FILE:LINE" when it came from an options file
};

// One option as it was given, for those who read a session's options to
// run them again elsewhere (a fit's rollouts): applied again with
// SimOptions_Apply, in order, it gives the same options and the same
// messages, naming the same file and line.
struct SimOptionLine {
  std::string name;   // "--push"
  std::string value;  // as given; empty for --stats and --orientation
  std::string where;  // "FILE:LINE" of an options file; empty: the command line
};

struct SimOptions {
  std::string ctrPath = "0.ctr";
  std::string ctrWhere;  // "FILE:LINE" of the --ctr line of an options file
  // SHA-256 the container file must have (64 lower-case hex digits), from
  // a saved replay; empty: any file.
  std::string ctrSha256;
  std::string ctrSha256Where;  // "FILE:LINE" of its line in an options file
  std::string comparePath;     // --compare: the CSV the run must match row by row
  std::uint64_t steps = 600;
  vec3f start{0, 0.5f, 0};
  vec3f velocity;
  std::vector<SimPush> pushes;      // in the order given
  std::vector<SimBody> extraBodies;  // --body and --box, in the order given
  std::vector<SimSetting> settings;  // --set and --settings, in the order given
  std::vector<SimViewRun> view[kViewPartCount];  // in the order given
  // --box-contacts: kBoxContactsRigid or kBoxContactsEarly; -1 when not
  // given (see SimOptions_BoxContacts).
  int boxContacts = -1;
  std::uint64_t every = 1;           // print the rows of every Nth step (and the last)
  bool stats = false;                // timing summary on stderr at the end
  bool orientation = false;          // each row ends with the body's w,x,y,z
  bool help = false;
  bool version = false;
  // Set before parsing to have each option applied kept in lines (chamber-sim
  // itself keeps none: a long replay has a million lines).
  bool keepLines = false;
  std::vector<SimOptionLine> lines;  // with keepLines: --args expanded, in order
};

// Parses argv[1..argc-1] as SimOptions_Parse does, without
// SimOptions_Check (for a caller that decides --steps itself first).
bool SimOptions_ParseArguments(int argc, const char* const* argv, SimOptions* options,
                               std::string* error);

// Applies one option line kept in SimOptions::lines again, with its messages.
bool SimOptions_Apply(const SimOptionLine& line, SimOptions* options, std::string* error);

// How many values option name takes on the command line: 1, 0 (--stats,
// --orientation, --help, --version), or -1 for a name chamber-sim does not know.
int SimOptions_ValueCount(const std::string& name);

// Parses argv[1..argc-1]. On a bad argument returns false with a one-line
// message (no trailing newline) in error; a message about a line of an
// options file starts with "FILE:LINE: ".
bool SimOptions_Parse(int argc, const char* const* argv, SimOptions* options, std::string* error);

// Reads the options file at path into options, on top of what they hold.
// The file is untrusted input: any malformed line, unknown option or bad
// value fails with "FILE:LINE: ..." in error. Every option of the command
// line is allowed but --args, --help and --version; --stats stands alone on
// its line.
bool SimOptions_ParseFile(const std::string& path, SimOptions* options, std::string* error);

// The same from the text of an options file; name stands for the file in
// messages.
bool SimOptions_ParseText(const std::string& text, const std::string& name, SimOptions* options,
                          std::string* error);

// The box model the options run with: --box-contacts when given; else the
// early response for an options file with boxes (a replay saved before the
// choice existed), else the rigid model.
int SimOptions_BoxContacts(const SimOptions& options);

// Checks what only the whole set of options can tell (a body joining after
// the last step, a --force on a body that has not joined by its first step or
// starting after the last step); call once all options are read.
bool SimOptions_Check(const SimOptions& options, std::string* error);

// The text of --help.
const char* SimOptions_Usage();
