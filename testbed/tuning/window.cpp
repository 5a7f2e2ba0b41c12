// The settings in the window: "physics.txt" read at start-up and whenever it
// changes, the settings window's keys (F5 and the keys that work while it
// shows), F6, and the line that says what the physics runs with.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "geometry/read_file.h"
#include "platform/platform.h"
#include "testbed/replay/replay_window.h"
#include "sandbox/sandbox.h"
#include "testbed/tuning/tuning_window.h"
#include "watch/file_watch.h"

using namespace Veruruve::Tuning;

TuningWindowState tuningWindow;

namespace {

// A settings file is a few lines; anything this large is not one.
constexpr long kMaxFileBytes = 1 << 20;
// The keys' steps remembered for stepping back exactly.
constexpr std::size_t kStepsRemembered = 1000;

watch::FileWatch fileWatch;

bool shiftHeld() {
  return glfwGetKey(GLFW_KEY_LSHIFT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RSHIFT) == GLFW_PRESS;
}

// True in the frame in which key goes down.
bool pressed(int key, std::vector<int>& downNow) {
  if (glfwGetKey(key) != GLFW_PRESS) return false;
  downNow.push_back(key);
  const std::vector<int>& before = tuningWindow.keysDown;
  return std::find(before.begin(), before.end(), key) == before.end();
}

// The file's text; false with why when it cannot be read. A missing file
// is not an error: missing is set and the text is empty.
bool readFile(std::string* text, bool* missing, std::string* why) {
  *missing = false;
  // Opened without waiting: a named pipe in the file's place is refused.
  if (ReadFileBytes(kSettingsFileName, text, static_cast<std::size_t>(kMaxFileBytes))) return true;
  if (errno == ENOENT) {
    *missing = true;
    text->clear();
    return true;
  }
  *why = errno == EFBIG ? "larger than 1 MB, not a settings file"
                        : "cannot read it: " + FileErrorText(errno);
  return false;
}

// Reads the file into settings; false (settings untouched) with one
// console line when it is bad, which the window shows too until a good file
// (or none) is read.
bool readSettings(Settings* settings) {
  std::string text, why;
  bool missing = false;
  const bool read = readFile(&text, &missing, &why) &&
                    (missing || parseSettingsFile(text, settings, &why));
  if (!read) {
    tuningWindow.fileProblem =
        std::string(kSettingsFileName) + ": " + why + "; the settings in force stay";
    printf("%s\n", tuningWindow.fileProblem.c_str());
    return false;
  }
  tuningWindow.fileProblem.clear();
  if (missing) *settings = Settings();
  return true;
}

// One console line per value that changed, e.g.
// "physics.txt: gravity 0.03 (was 0.02)".
void reportChanges(const Settings& before, const Settings& after) {
  for (int s : changedSettings(before, after))
    printf("%s: %s %s (was %s)\n", kSettingsFileName, settingInfo(s).name,
           formatValue(s, settingValue(after, s)).c_str(),
           formatValue(s, settingValue(before, s)).c_str());
}

void changeSelected(int delta) {
  tuningWindow.selected = (tuningWindow.selected + delta + kSettingCount) % kSettingCount;
}


void resetSelected() {
  Settings next = sandbox.world.settings;
  const int s = tuningWindow.selected;
  setSettingValue(next, s, settingValue(kDefaultSettings, s));
  Tuning_Apply(next);
}

// The frame clock, seconds: the file watch times its settling with it.
double frameClock() { return core.frameTimer.total; }

}  // namespace

void Tuning_StepSelected(bool up, bool fine) {
  Settings next = sandbox.world.settings;
  const int s = tuningWindow.selected;
  const float now = settingValue(next, s);
  std::vector<TuningStep>& steps = tuningWindow.steps;
  if (!steps.empty() && steps.back().setting == s && steps.back().up != up &&
      steps.back().fine == fine && steps.back().after == now) {
    setSettingValue(next, s, steps.back().before);
    steps.pop_back();
  } else {
    setSettingValue(next, s, steppedValue(s, now, up, fine));
    // A long session of steps keeps only its latest ones.
    if (steps.size() >= kStepsRemembered) steps.erase(steps.begin());
    steps.push_back({s, up, fine, now, settingValue(next, s)});
  }
  Tuning_Apply(next);
}

void Tuning_Apply(const Settings& settings) {
  // A change in a rewound view applies from there on: the states after it
  // ran with the old settings and are forgotten. Putting the same settings
  // in force again (a reload of an unchanged file) changes no state.
  if (!changedSettings(sandbox.world.settings, settings).empty()) Replay_SettingsChanged();
  Veruruve::Physics::applySettings(sandbox.world, settings);
  History_NoteSettings(replay.history, sandbox.world);
}

void Tuning_Start() {
  tuningWindow.panel = false;
  tuningWindow.selected = 0;
  tuningWindow.steps.clear();
  tuningWindow.watching = false;
  tuningWindow.fileProblem.clear();
  // A reset starts from the defaults and reads the file again; a replay
  // (played again from its start by a reset, even after it was taken over)
  // takes its settings from its own file alone.
  Veruruve::Physics::applySettings(sandbox.world, Settings());
  if (replay.playing) return;
  Settings read;
  if (readSettings(&read)) {
    reportChanges(Settings(), read);
    Veruruve::Physics::applySettings(sandbox.world, read);
  }
  fileWatch = watch::startWatching(kSettingsFileName, frameClock(), watch::sharedNotifications());
  tuningWindow.watching = true;
}

void Tuning_ReloadFile() {
  Settings read;
  if (!readSettings(&read)) return;
  reportChanges(sandbox.world.settings, read);
  Tuning_Apply(read);
}

void Tuning_SaveFile() {
  if (Core_ReplaceFile(kSettingsFileName, settingsFileText(sandbox.world.settings))) {
    printf("%s written\n", kSettingsFileName);
    // What was written is in force already: not a change to read back.
    fileWatch = watch::startWatching(kSettingsFileName, frameClock(), watch::sharedNotifications());
  } else {
    printf("%s not written: %s\n", kSettingsFileName, std::strerror(errno));
  }
}

void Tuning_Update() {
  std::vector<int> downNow;
  if (pressed(GLFW_KEY_F5, downNow)) tuningWindow.panel = !tuningWindow.panel;
  if (tuningWindow.panel) {
    const bool fine = shiftHeld();
    // A played-back session takes its settings from its file, until it is
    // taken over.
    const bool changes = !Replay_Playing();
    if (pressed(GLFW_KEY_TAB, downNow)) changeSelected(fine ? -1 : 1);
    // Both keys are looked at, so that each is remembered as down.
    const bool equalsKey = pressed('=', downNow);
    const bool plusKey = pressed('+', downNow);
    const bool keypadPlus = pressed(GLFW_KEY_KP_ADD, downNow);
    const bool raise = equalsKey || plusKey || keypadPlus;
    const bool minusKey = pressed('-', downNow);
    const bool keypadMinus = pressed(GLFW_KEY_KP_SUBTRACT, downNow);
    if (raise && changes) Tuning_StepSelected(true, fine);
    if ((minusKey || keypadMinus) && changes) Tuning_StepSelected(false, fine);
    if (pressed(GLFW_KEY_BACKSPACE, downNow) && changes) resetSelected();
    if (pressed(GLFW_KEY_F6, downNow)) Tuning_SaveFile();
  }
  tuningWindow.keysDown = std::move(downNow);
  if (tuningWindow.watching && watch::fileChanged(fileWatch, frameClock())) Tuning_ReloadFile();
}

std::vector<std::string> Tuning_StatusLines() {
  const Settings& settings = sandbox.world.settings;
  if (tuningWindow.panel || allDefault(settings)) return {};
  std::string line = "Physics:";
  // As the settings file gives them: a share where it differs from restitution.
  for (int s : changedSettings(kDefaultSettings, settings))
    line += std::string(" ") + settingInfo(s).name + " " + formatValue(s, settingValue(settings, s));
  return {line};
}

std::vector<std::string> Tuning_FileProblemLines() {
  if (tuningWindow.fileProblem.empty()) return {};
  return {tuningWindow.fileProblem};
}

bool Tuning_PanelShown() { return tuningWindow.panel; }
