#include "tools/chamber-sim/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <unistd.h>

#include "geometry/echo_text.h"
#include "geometry/read_file.h"

namespace {

// Upper bound on --steps, so that a typo cannot start a run of centuries.
constexpr std::uint64_t kMaxSteps = 1000000000;
// Options files are small text; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 256u << 20;

// The options that take a value, and what a bad value should have looked like.
struct KnownOption {
  const char* name;
  const char* form;  // appended to "bad value" messages; null: nothing to add
};
const KnownOption kOptions[] = {
    {"--ctr", nullptr},
    {"--steps", "a whole number from 0 to 1000000000"},
    {"--start", "three finite numbers X,Y,Z"},
    {"--velocity", "three finite numbers X,Y,Z"},
    {"--push", "X,Y,Z or X,Y,Z@FROM:TO with 1 <= FROM <= TO"},
    {"--force", "I:X,Y,Z, I:X,Y,Z@STEP or I:X,Y,Z@FROM:TO with I a body number and 1 <= FROM <= TO"},
    {"--body", "X,Y,Z or X,Y,Z,VX,VY,VZ, optionally @STEP with STEP >= 1"},
    {"--box", "X,Y,Z, X,Y,Z,VX,VY,VZ or X,Y,Z,VX,VY,VZ,QW,QX,QY,QZ with a quaternion not zero, "
              "optionally @STEP with STEP >= 1"},
    {"--box-contacts", "rigid or early"},
    {"--args", nullptr},
    {"--every", "a whole number from 1"},
    {"--set", nullptr},
    {"--settings", nullptr},
    {"--ctr-sha256", "64 hexadecimal digits"},
    {"--compare", nullptr},
    {"--view-angles", "PITCH,YAW,ROLL@FROM:TO with FROM <= TO"},
    {"--view-frame", "nine finite numbers@FROM:TO with FROM <= TO: three columns from 0.001 to 1000 "
                     "long that span space"},
    {"--view-outside", "DISTANCE@FROM:TO, a distance above 0, FROM <= TO"},
    {"--view-debug", "three finite numbers@FROM:TO with FROM <= TO"},
};

// The view's parts by option, in SimViewPart's order.
const char* const kViewOptions[kViewPartCount] = {"--view-angles", "--view-frame",
                                                  "--view-outside", "--view-debug"};

const KnownOption* findOption(const std::string& name) {
  for (const KnownOption& option : kOptions)
    if (name == option.name) return &option;
  return nullptr;
}

// A value quoted for a message, cut short if long.
std::string quoted(const std::string& value) { return EchoQuoted(value); }

bool parseFloat(const std::string& text, float* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  // strtof says ERANGE for a subnormal result too: a float the window wrote
  // in "%.9g" (a camera frame's 1.40129846e-45) reads back as itself. Only
  // a number below every float, which would read as 0, is refused.
  if (errno == ERANGE && v == 0) return false;
  *value = v;
  return true;
}

// 64 hexadecimal digits, kept in lower case.
bool parseSha256(const std::string& text, std::string* value) {
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  value->clear();
  for (char c : text) value->push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return true;
}

bool parseCount(const std::string& text, std::uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.size() > 12) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Exactly count comma-separated finite numbers.
bool parseFloats(const std::string& text, float* values, int count) {
  std::size_t begin = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',', begin);
    const bool last = i == count - 1;
    if (last != (comma == std::string::npos)) return false;
    const std::size_t end = last ? text.size() : comma;
    if (!parseFloat(text.substr(begin, end - begin), &values[i])) return false;
    begin = end + 1;
  }
  return true;
}

// "X,Y,Z", three finite numbers.
bool parseVector(const std::string& text, vec3f* v) {
  float f[3];
  if (!parseFloats(text, f, 3)) return false;
  *v = vec3f(f[0], f[1], f[2]);
  return true;
}

// "X,Y,Z" or "X,Y,Z@FROM:TO".
bool parsePush(const std::string& text, SimPush* push) {
  const std::size_t at = text.find('@');
  if (!parseVector(text.substr(0, at), &push->force)) return false;
  if (at == std::string::npos) return true;
  const std::string range = text.substr(at + 1);
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos) return false;
  return parseCount(range.substr(0, colon), &push->from) &&
         parseCount(range.substr(colon + 1), &push->to) && push->from >= 1 &&
         push->from <= push->to;
}

// "I:X,Y,Z", "I:X,Y,Z@STEP" (that step alone) or "I:X,Y,Z@FROM:TO"; without
// a step, every step.
bool parseForce(const std::string& text, SimPush* push) {
  const std::size_t colon = text.find(':');
  const std::size_t at = text.find('@');
  if (colon == std::string::npos || (at != std::string::npos && at < colon)) return false;
  std::uint64_t body = 0;
  if (!parseCount(text.substr(0, colon), &body) || body > UINT32_MAX) return false;
  push->body = static_cast<std::uint32_t>(body);
  const std::string rest = text.substr(colon + 1);
  const std::size_t restAt = rest.find('@');
  if (restAt != std::string::npos && rest.find(':', restAt) == std::string::npos) {
    if (!parseVector(rest.substr(0, restAt), &push->force) ||
        !parseCount(rest.substr(restAt + 1), &push->from) || push->from < 1)
      return false;
    push->to = push->from;
    return true;
  }
  return parsePush(rest, push);
}

// "X,Y,Z" or "X,Y,Z,VX,VY,VZ", either optionally followed by "@STEP".
// A box's start orientation, the quaternion w, x, y, z made of unit length:
// false for a zero quaternion or one whose length overflows. One already of
// unit length to single precision (as a saved replay writes it, "%.9g") is
// kept bit for bit, so that the replay starts from the same orientation.
bool unitQuaternion(const float* f, quatf* q) {
  const quatf raw(f[0], f[1], f[2], f[3]);
  const float mag = raw.magnitude();
  if (!(mag > 0) || !std::isfinite(mag)) return false;
  const float off = mag - 1;
  *q = (off < 1e-6f && off > -1e-6f) ? raw : quatf(f[0] / mag, f[1] / mag, f[2] / mag, f[3] / mag);
  return true;
}

bool parseBody(const std::string& text, SimBody* body, bool box) {
  const std::size_t at = text.find('@');
  const std::string numbers = text.substr(0, at);
  float f[10] = {};
  const auto commas = std::count(numbers.begin(), numbers.end(), ',');
  const int count = commas == 5 ? 6 : (box && commas == 9 ? 10 : 3);
  if (!parseFloats(numbers, f, count)) return false;
  body->position = vec3f(f[0], f[1], f[2]);
  body->velocity = vec3f(f[3], f[4], f[5]);
  if (count == 10 && !unitQuaternion(f + 6, &body->orientation)) return false;
  if (at == std::string::npos) return true;
  return parseCount(text.substr(at + 1), &body->step) && body->step >= 1;
}

bool readWholeFile(const std::string& path, std::string* text, std::string* error,
                   const char* kind);

// "N,...@FROM:TO": count finite numbers for steps FROM to TO, 0 <= FROM <= TO.
bool parseViewRun(const std::string& text, int count, SimViewRun* run) {
  const std::size_t at = text.find('@');
  if (at == std::string::npos || !parseFloats(text.substr(0, at), run->values, count))
    return false;
  const std::string range = text.substr(at + 1);
  const std::size_t colon = range.find(':');
  if (colon == std::string::npos) return false;
  return parseCount(range.substr(0, colon), &run->from) &&
         parseCount(range.substr(colon + 1), &run->to) && run->from <= run->to;
}

// The camera frame of a --view-frame line: three columns (right, up, back)
// that span space. The camera normalises each column on its own and does not
// keep them square to each other, but a frame of zeros, or with two columns
// along one line, would leave the eye without a direction, in the window and
// once the view is taken over (the camera turns a zero column into nothing).
// Each column is from 0.001 to 1000 long (the camera's are 1 within float
// rounding; one whose square underflows or overflows a float would
// normalise to nothing), and their volume over the product of their
// lengths, 1 for a square frame and 0 for a flat one, is at least 10^-6
// (the camera's own frames, turning through many changes of gravity at
// frame times up to 0.25 s, keep above 5 * 10^-4).
bool cameraFrame(const float* values) {
  const double kLeastVolume = 1e-6;
  const double kShortest = 1e-3, kLongest = 1e3;
  double column[3][3];
  double lengths = 1;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) column[c][r] = values[3 * c + r];
    const double length = std::sqrt(column[c][0] * column[c][0] + column[c][1] * column[c][1] +
                                    column[c][2] * column[c][2]);
    if (!(length >= kShortest && length <= kLongest)) return false;
    lengths *= length;
  }
  const double* a = column[0];
  const double* b = column[1];
  const double* c = column[2];
  const double volume = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0]);
  return std::fabs(volume) >= kLeastVolume * lengths;
}

// "NAME=VALUE" or "NAME=VALUE@STEP" with STEP >= 1.
bool parseSet(const std::string& text, SimSetting* setting, std::string* error) {
  const std::size_t at = text.find('@');
  if (!Veruruve::Tuning::parseAssignment(text.substr(0, at), &setting->change, error))
    return false;
  setting->text = text;
  if (at == std::string::npos) return true;
  if (!parseCount(text.substr(at + 1), &setting->step) || setting->step < 1) {
    *error = "bad step " + quoted(text.substr(at + 1)) + " (a whole number from 1)";
    return false;
  }
  return true;
}

// A settings file: its lines as settings from step 1, in line order.
bool readSettingsFile(const std::string& path, const std::string& where, SimOptions* options,
                      std::string* error) {
  std::string text, why;
  std::vector<Veruruve::Tuning::Change> changes;
  if (!readWholeFile(path, &text, &why, "settings")) {
    *error = why;
    return false;
  }
  if (!Veruruve::Tuning::parseSettingsLines(text, &changes, &why)) {
    *error = quoted(path) + " " + why;
    return false;
  }
  for (const Veruruve::Tuning::Change& change : changes) {
    SimSetting setting;
    setting.change = change;
    setting.where = where;
    setting.text = std::string(Veruruve::Tuning::settingInfo(change.setting).name) + "=" +
                   Veruruve::Tuning::formatValue(change.setting, change.value);
    options->settings.push_back(setting);
  }
  return true;
}

// One option with its value; where is "FILE:LINE" for a line of an options
// file, empty on the command line.
bool applyOption(const std::string& name, const std::string& value, const std::string& where,
                 SimOptions* options, std::string* error);

// applyOption, keeping the line when the options keep theirs (an --args
// line stands for the file's own lines, kept as they are applied).
bool applyKept(const std::string& name, const std::string& value, const std::string& where,
               SimOptions* options, std::string* error) {
  if (!applyOption(name, value, where, options, error)) return false;
  if (options->keepLines && name != "--args") options->lines.push_back({name, value, where});
  return true;
}

// --stats or --orientation.
void applyFlag(const std::string& name, const std::string& where, SimOptions* options) {
  (name == "--stats" ? options->stats : options->orientation) = true;
  if (options->keepLines) options->lines.push_back({name, "", where});
}

bool applyOption(const std::string& name, const std::string& value, const std::string& where,
                 SimOptions* options, std::string* error) {
  const std::string prefix = where.empty() ? "" : where + ": ";
  bool ok = true;
  if (name == "--ctr") {
    ok = !value.empty();
    options->ctrPath = value;
    options->ctrWhere = where;
  } else if (name == "--ctr-sha256") {
    ok = parseSha256(value, &options->ctrSha256);
    options->ctrSha256Where = where;
  } else if (name == "--compare") {
    ok = !value.empty();
    options->comparePath = value;
  } else if (name == "--steps") {
    ok = parseCount(value, &options->steps) && options->steps <= kMaxSteps;
  } else if (name == "--every") {
    ok = parseCount(value, &options->every) && options->every >= 1;
  } else if (name == "--start") {
    ok = parseVector(value, &options->start);
  } else if (name == "--velocity") {
    ok = parseVector(value, &options->velocity);
  } else if (name == "--push") {
    SimPush push;
    ok = parsePush(value, &push);
    options->pushes.push_back(push);
  } else if (name == "--force") {
    SimPush push;
    ok = parseForce(value, &push);
    push.where = where;
    push.text = value;
    options->pushes.push_back(push);
  } else if (name == "--body" || name == "--box") {
    SimBody body;
    ok = parseBody(value, &body, name == "--box");
    body.where = where;
    body.box = name == "--box";
    if (body.box) body.text = value;
    options->extraBodies.push_back(body);
  } else if (name == "--box-contacts") {
    ok = value == "rigid" || value == "early";
    if (ok) options->boxContacts = value == "rigid" ? Veruruve::Tuning::kBoxContactsRigid
                                             : Veruruve::Tuning::kBoxContactsEarly;
  } else if (name == "--set" || name == "--settings") {
    std::string why;
    SimSetting setting;
    setting.where = where;
    if (name == "--set" ? parseSet(value, &setting, &why)
                        : readSettingsFile(value, where, options, &why)) {
      if (name == "--set") options->settings.push_back(setting);
      return true;
    }
    *error = prefix + name + ": " + why;
    return false;
  } else if (name.compare(0, 7, "--view-") == 0) {
    for (int part = 0; part < kViewPartCount; ++part) {
      if (name != kViewOptions[part]) continue;
      SimViewRun run;
      ok = parseViewRun(value, kViewPartValues[part], &run) &&
           (part != kViewOutside || run.values[0] > 0) &&
           (part != kViewFrame || cameraFrame(run.values));
      run.where = where;
      options->view[part].push_back(run);
    }
  } else if (name == "--args") {
    if (!where.empty()) {
      *error = prefix + "--args cannot be used inside an options file";
      return false;
    }
    return SimOptions_ParseFile(value, options, error);
  }
  if (!ok) {
    *error = prefix + "bad value " + quoted(value) + " for " + name;
    if (const char* form = findOption(name)->form) *error += std::string(" (") + form + ")";
  }
  return ok;
}

bool readWholeFile(const std::string& path, std::string* text, std::string* error,
                   const char* kind) {
  // Opened without waiting: a directory or a named pipe in the file's place
  // is refused as one that cannot be read.
  const int fd = OpenFileToRead(path);
  if (fd < 0) {
    const int reason = errno;
    *error = std::string(IsNotRegularFileError(reason) ? "cannot read " : "cannot open ") + kind +
             " file " + quoted(path) + ": " + FileErrorText(reason);
    return false;
  }
  const bool ok = ReadRest(fd, text, kMaxFileBytes);
  const int reason = errno;
  close(fd);
  if (ok) return true;
  if (reason == EFBIG)
    *error = std::string(kind) + " file " + quoted(path) + " is too large";
  else
    *error = std::string("cannot read ") + kind + " file " + quoted(path) + ": " + FileErrorText(reason);
  return false;
}

}  // namespace

const char* SimOptions_Usage() {
  // Laid out for people and for help2man alike: "Usage:" first, a blank line,
  // then each option with its description two spaces or a line apart; no
  // line is wider than 80 columns.
  return "Usage: chamber-sim [OPTION]...\n"
         "\n"
         "Loads a container file, drops the ball and prints one CSV row per body and\n"
         "step: step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers\n"
         "\n"
         "Options:\n"
         "  --ctr FILE          container file (default 0.ctr)\n"
         "  --steps N           number of physics steps (default 600)\n"
         "  --start X,Y,Z       the ball's start position (default 0,0.5,0)\n"
         "  --velocity X,Y,Z    the ball's start velocity, units per step (default 0,0,0)\n"
         "  --push X,Y,Z[@A:B]  force added to the ball before steps A to B (1-based,\n"
         "                      inclusive; every step without a range); repeatable\n"
         "  --force I:X,Y,Z[@A[:B]]\n"
         "                      force added to body I (0: the ball, then the bodies in\n"
         "                      the order they join) before steps A to B (A alone: that\n"
         "                      step; every step without a range); repeatable\n"
         "  --body X,Y,Z[,VX,VY,VZ][@S]\n"
         "                      another sphere like the ball at that position, with\n"
         "                      that velocity, joining just before step S (default 1);\n"
         "                      repeatable\n"
         "  --box X,Y,Z[,VX,VY,VZ[,QW,QX,QY,QZ]][@S]\n"
         "                      a box body: a cube of half-size the radius in force,\n"
         "                      turned by the quaternion (made of unit length), as\n"
         "                      --body otherwise; bodies are numbered in the order\n"
         "                      they join; repeatable\n"
         "  --box-contacts rigid|early\n"
         "                      how boxes meet rooms, balls and boxes: rigid bodies\n"
         "                      with friction that come to rest (default), or the\n"
         "                      early response, in which boxes meet the rooms only\n"
         "  --set NAME=VALUE[@S]\n"
         "                      the physics setting NAME has VALUE from step S\n"
         "                      (default 1) on: gravity, integration, tangential,\n"
         "                      restitution, overcorrection, spin, damping, passes,\n"
         "                      mass, radius, reflection, recovery, transfer,\n"
         "                      friction (restitution sets the three shares before\n"
         "                      friction); repeatable,\n"
         "                      applied in the order given\n"
         "  --settings FILE     the settings of a settings file (NAME VALUE lines, like\n"
         "                      physics.txt) from step 1\n"
         "  --every N           print only the rows of every Nth step and of the last\n"
         "                      step\n"
         "  --ctr-sha256 HEX    refuse (exit 2) unless the container file has this\n"
         "                      SHA-256; saved replays name the file they were\n"
         "                      recorded on\n"
         "  --compare CSV       compare every row with CSV (a saved replay's trajectory)\n"
         "                      instead of printing it: exit 0 when all are identical,\n"
         "                      else one line naming the first step, body and column\n"
         "                      that differ, exit 1; a CSV that cannot be read, exit 2\n"
         "  --orientation       end every row with the body's orientation qw,qx,qy,qz\n"
         "  --stats             print on stderr at the end: steps, bodies, rooms, physics\n"
         "                      time per step (median, 99th percentile), load time, and\n"
         "                      the step profile: each phase's time and the work done\n"
         "                      (average, largest), from a second, measured run\n"
         "  --view-angles, --view-frame, --view-outside, --view-debug VALUES@A:B\n"
         "                      what the window showed at steps A to B (saved replays\n"
         "                      record them for chamber --replay); checked, no effect\n"
         "  --args FILE         read options from FILE, one per line, '#' comment lines;\n"
         "                      options after it on the command line still apply; every\n"
         "                      option but --args, --help and --version may be in it\n"
         "  -h, --help          this text\n"
         "  --version           the version\n";
}

bool SimOptions_Parse(int argc, const char* const* argv, SimOptions* options, std::string* error) {
  return SimOptions_ParseArguments(argc, argv, options, error) &&
         SimOptions_Check(*options, error);
}

bool SimOptions_Apply(const SimOptionLine& line, SimOptions* options, std::string* error) {
  if (line.name == "--stats" || line.name == "--orientation") {
    applyFlag(line.name, line.where, options);
    return true;
  }
  if (!findOption(line.name) || line.name == "--args") {
    *error = (line.where.empty() ? "" : line.where + ": ") + "unknown option " + quoted(line.name);
    return false;
  }
  return applyKept(line.name, line.value, line.where, options, error);
}

int SimOptions_ValueCount(const std::string& name) {
  if (name == "--stats" || name == "--orientation" || name == "--help" || name == "-h" ||
      name == "--version")
    return 0;
  return findOption(name) ? 1 : -1;
}

bool SimOptions_ParseArguments(int argc, const char* const* argv, SimOptions* options,
                               std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      options->help = true;
      continue;
    }
    if (name == "--version") {
      options->version = true;
      continue;
    }
    if (name == "--stats" || name == "--orientation") {
      applyFlag(name, "", options);
      continue;
    }
    if (!findOption(name)) {
      *error = "unknown option " + quoted(name) + " (see --help)";
      return false;
    }
    if (i + 1 >= argc) {
      *error = name + " needs a value";
      return false;
    }
    if (!applyKept(name, argv[++i], "", options, error)) return false;
  }
  return true;
}

bool SimOptions_ParseFile(const std::string& path, SimOptions* options, std::string* error) {
  std::string text;
  return readWholeFile(path, &text, error, "options") &&
         SimOptions_ParseText(text, path, options, error);
}

bool SimOptions_ParseText(const std::string& text, const std::string& path, SimOptions* options,
                          std::string* error) {
  std::size_t begin = 0;
  for (std::uint64_t number = 1; begin < text.size(); ++number) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    const std::string where = path + ":" + std::to_string(number);
    std::string name, value;
    const Veruruve::Tuning::LineKind kind = Veruruve::Tuning::readNameValueLine(line, &name, &value);
    if (kind == Veruruve::Tuning::LineKind::kControlCharacter) {
      *error = where + ": control character in the line";
      return false;
    }
    if (kind == Veruruve::Tuning::LineKind::kEmpty) continue;
    // The options without a value: --stats and --orientation apply as on
    // the command line; what --help and --version print belongs on the
    // command line alone.
    if (name == "--stats" || name == "--orientation") {
      if (!value.empty()) {
        *error = where + ": " + name + " takes no value";
        return false;
      }
      applyFlag(name, where, options);
      continue;
    }
    if (name == "--help" || name == "-h" || name == "--version") {
      *error = where + ": " + name + " cannot be used inside an options file (it only prints, on the command line)";
      return false;
    }
    if (!findOption(name)) {
      *error = where + ": unknown option " + quoted(name);
      return false;
    }
    if (value.empty()) {
      *error = where + ": " + name + " needs a value on the same line";
      return false;
    }
    if (!applyKept(name, value, where, options, error)) return false;
  }
  return true;
}

int SimOptions_BoxContacts(const SimOptions& options) {
  if (options.boxContacts >= 0) return options.boxContacts;
  // An options file with boxes and no --box-contacts line was saved before
  // boxes had a choice of model: it replays with the response it was made
  // with.
  for (const SimBody& body : options.extraBodies)
    if (body.box && !body.where.empty()) return Veruruve::Tuning::kBoxContactsEarly;
  return Veruruve::Tuning::kBoxContactsRigid;
}

bool SimOptions_Check(const SimOptions& options, std::string* error) {
  for (const SimSetting& setting : options.settings) {
    if (setting.step > options.steps) {
      *error = (setting.where.empty() ? "" : setting.where + ": ") + "--set " +
               quoted(setting.text) + ": step " + std::to_string(setting.step) +
               " is beyond --steps " + std::to_string(options.steps);
      return false;
    }
  }
  for (const SimBody& body : options.extraBodies) {
    if (body.step > options.steps) {
      // A --box names its value, as --force does; --body keeps its words.
      *error = (body.where.empty() ? "" : body.where + ": ") +
               (body.text.empty() ? "--body" : "--box " + quoted(body.text) + ":") +
               " joins before step " +
               std::to_string(body.step) + ", beyond --steps " + std::to_string(options.steps);
      return false;
    }
  }
  for (const SimPush& push : options.pushes) {
    if (push.text.empty()) continue;  // --push: always the ball, any range
    const std::string head =
        (push.where.empty() ? "" : push.where + ": ") + "--force " + quoted(push.text) + ": ";
    if (push.from > options.steps) {
      *error = head + "step " + std::to_string(push.from) + " is beyond --steps " +
               std::to_string(options.steps);
      return false;
    }
    // Bodies never leave: one that is there at the first step stays.
    std::size_t bodies = 1;
    for (const SimBody& body : options.extraBodies)
      if (body.step <= push.from) ++bodies;
    if (push.body >= bodies) {
      *error = head + "no body " + std::to_string(push.body) + " at step " +
               std::to_string(push.from) + " (" + std::to_string(bodies) +
               (bodies == 1 ? " body)" : " bodies)");
      return false;
    }
  }
  return true;
}
