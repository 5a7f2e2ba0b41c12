// The settings in the window: "physics.txt" read at start-up and whenever it
// changes, the settings window's keys (F5 and the keys that work while it
// shows), F6, and the line that says what the physics runs with.
//
// The testbed enters here through a few calls. With no "physics.txt" in the
// working directory and none of F5, F6 pressed, nothing here changes a step,
// a frame, a console line or a file.
#pragma once

#include <string>
#include <vector>

#include "tuning/tuning.h"

// One step of the settings keys, remembered so that the opposite step
// gives back exactly the value before it.
struct TuningStep {
  int setting = 0;
  bool up = false, fine = false;
  float before = 0, after = 0;
};

struct TuningWindowState {
  bool panel = false;  // F5: the settings window shows
  int selected = 0;    // the setting the keys change
  std::vector<TuningStep> steps;  // the keys' steps, latest last
  std::vector<int> keysDown;  // keys down in the previous frame
  bool watching = false;      // physics.txt is followed (not in playback)
  // Why the last reading of physics.txt was not taken, as its console line
  // said; empty once a good file (or none) was read.
  std::string fileProblem;
};

extern TuningWindowState tuningWindow;

// At every start-up of the scene, before the ball is made: the panel hidden,
// the world's settings from "physics.txt" (defaults when it is missing or
// bad, and in playback, where the replay file gives them), one console line
// per value that differs from its default, or one naming the bad line.
void Tuning_Start();
// Per frame, with the instrument keys: F5, and while the panel shows Tab,
// Shift+Tab, = or + (or the keypad's +), - (or the keypad's -), Backspace
// and F6; then a look at "physics.txt".
void Tuning_Update();
// Rereads "physics.txt" now and puts it in force when it is good.
void Tuning_ReloadFile();
// Puts settings in force from the next step (the scene's world, and the
// state in view of the history). A change made in a rewound view forgets the
// states after it, as a step from there does.
void Tuning_Apply(const Veruruve::Tuning::Settings& settings);
// Writes every value that differs from its default to "physics.txt" (F6),
// with one console line.
void Tuning_SaveFile();
// While the panel is hidden and some value differs from its default: the
// one line that lists them.
std::vector<std::string> Tuning_StatusLines();
// The line about a bad "physics.txt" while one is in the way, shown with the
// chamber files' problems; empty when there is none.
std::vector<std::string> Tuning_FileProblemLines();
// True while the settings window shows (F5).
bool Tuning_PanelShown();
// Steps the selected setting up or down (as = and -), from the next step:
// the opposite of the last step, on the value it left, gives back exactly
// the value before it.
void Tuning_StepSelected(bool up, bool fine);
