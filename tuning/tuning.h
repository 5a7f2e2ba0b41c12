// The tunable constants of the physics step and of the balls, above the
// record the step reads them from (physics/settings.h): the table of their
// names, defaults and accepted ranges, and the text forms they take
// (NAME=VALUE options, the settings file "physics.txt", replay lines).
// chamber-sim, the Python module and the window share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/settings.h"

namespace Veruruve {
namespace Tuning {

// The settings in the order of the table (and of the panel and files).
// restitution is the shorthand that sets the three shares at the end at
// once; a share set later changes that share alone.
enum Setting : int {
  kGravity,
  kIntegration,
  kTangential,
  kRestitution,
  kOvercorrection,
  kSpin,
  kDamping,
  kPasses,
  kMass,
  kRadius,
  kReflection,
  kRecovery,
  kTransfer,
  kFriction,  // of box contacts under the rigid model
  kSettingCount
};

struct SettingInfo {
  const char* name;
  double lowest, highest;  // accepted range, inclusive unless lowestExcluded
  bool lowestExcluded;
  bool integer;
  const char* accepts;  // what the range is, in words, for messages
};

// The table entry of a setting; setting must be below kSettingCount.
const SettingInfo& settingInfo(int setting);
// The setting of that name, or -1.
int findSetting(const std::string& name);

// A setting's value as a float (passes converted exactly; a share as the
// step uses it), and back. Setting restitution sets the three shares.
float settingValue(const Settings& settings, int setting);
void setSettingValue(Settings& settings, int setting, float value);
// Whether the setting is one of the three shares restitution stands for.
bool isShare(int setting);
bool isDefault(const Settings& settings, int setting);
// Whether every value is its default (bit for bit).
bool allDefault(const Settings& settings);

// Reads the value of one setting from text: decimal text read as the
// nearest float (strtof), a whole number for passes, in the accepted range.
// On failure error names the setting and what it accepts.
bool parseValue(int setting, const std::string& text, float* value, std::string* error);

// One change of one setting.
struct Change {
  int setting = 0;
  float value = 0;
};

// "NAME=VALUE".
bool parseAssignment(const std::string& text, Change* change, std::string* error);

// The shortest decimal text that reads back as the same float (whole
// numbers for passes): for people, the panel and "physics.txt".
std::string formatValue(int setting, float value);
// "%.9g" (whole numbers for passes): what replay files write.
std::string formatExact(int setting, float value);

// ---- The settings file ------------------------------------------------------

// The name of the settings file in the chamber's directory.
constexpr const char* kSettingsFileName = "physics.txt";

// Reads the text of a settings file: "NAME VALUE" a line, blank lines and
// lines starting with '#' ignored, and a '#' after a blank in a line starts
// a comment to its end ("gravity 0.03 # lighter"). The result starts from the defaults, so a
// setting the file leaves out has its default. On failure error is
// "line N: ..." and settings is left as it was.
bool parseSettingsFile(const std::string& text, Settings* settings, std::string* error);
// One line of a NAME VALUE text, as settings files and chamber-sim's options
// files are written: a CR before the line feed dropped, blanks (spaces and
// tabs) around the line ignored, NAME up to the first blank and VALUE the
// rest after the blanks that follow it (possibly empty).
enum class LineKind {
  kEmpty,             // blank, or a '#' comment
  kControlCharacter,  // a control character other than a tab: refused whole
  kNameValue,
};
LineKind readNameValueLine(std::string line, std::string* name, std::string* value);

// A settings file's lines as the changes they make, in line order (a setting
// may come more than once; the last one stands).
bool parseSettingsLines(const std::string& text, std::vector<Change>* changes, std::string* error);
// The file text that gives these settings: every value that differs from
// its default, one a line, after a comment line; a share only where it
// differs from restitution.
std::string settingsFileText(const Settings& settings);

// What changed between two records, in table order: the changes that,
// made to before in that order with after's values, give after's step
// (restitution sets the shares, so a share is listed when it differs from
// what that leaves).
std::vector<int> changedSettings(const Settings& before, const Settings& after);

// The panel's step of a setting: by a factor of 1.1, or 1.01 when fine,
// multiplied away from 0 and divided towards it, to six digits; passes by 1.
// Kept within the accepted range. A step towards 0 undoes a step away from
// it (from a six-digit value within a decade).
float steppedValue(int setting, float value, bool up, bool fine);

}  // namespace Tuning
}  // namespace Veruruve
