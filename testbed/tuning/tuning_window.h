// The settings in the window: "physics.txt" read at start-up and whenever it
// changes, the settings panel (F5) and its keys, F6, and the line that says
// what the physics runs with.
//
// The testbed enters here through a few calls. With no "physics.txt" in the
// working directory and none of F5, F6 pressed, nothing here changes a step,
// a frame, a console line or a file.
#pragma once

#include <string>
#include <vector>

#include "tuning/tuning.h"

struct TuningWindowState {
  bool panel = false;  // F5: the settings panel shows
  int selected = 0;    // the panel's row
  std::vector<int> keysDown;  // keys down in the previous frame
  bool watching = false;      // physics.txt is followed (not in playback)
};

extern TuningWindowState tuningWindow;

// At every start-up of the scene, before the ball is made: the panel hidden,
// the world's settings from "physics.txt" (defaults when it is missing or
// bad, and in playback, where the replay file gives them), one console line
// per value that differs from its default, or one naming the bad line.
void Tuning_Start();
// Per frame, with the instrument keys: F5, and while the panel shows Tab,
// Shift+Tab, = or +, -, Backspace and F6; then a look at "physics.txt".
void Tuning_Update();
// Rereads "physics.txt" now and puts it in force when it is good.
void Tuning_ReloadFile();
// Puts settings in force from the next step (the scene's world, and the
// state in view of the history).
void Tuning_Apply(const Veruruve::Tuning::Settings& settings);
// Writes every value that differs from its default to "physics.txt" (F6),
// with one console line.
void Tuning_SaveFile();
// The panel's lines: a title, then one row per setting.
std::vector<std::string> Tuning_PanelLines();
// While the panel is hidden and some value differs from its default: the
// one line that lists them.
std::vector<std::string> Tuning_StatusLines();
// True while the settings panel shows (F5).
bool Tuning_PanelShown();
// In the overlay projection: the panel when it shows, in columns in the
// strip under the debug panel (one column at the left in a narrow window).
void Tuning_DrawPanel();
