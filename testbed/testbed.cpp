// The chamber's calls into the testbed, handed on to its modules in the
// order each moment of the frame needs.
#include "testbed/testbed.h"

#include <vector>

#include "sandbox/sandbox.h"

#include "testbed/crosshair.h"
#include "testbed/grab/grab.h"
#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/replay/replay_window.h"
#include "testbed/timeline.h"
#include "testbed/tuning/tuning_window.h"
#include "testbed/video/film.h"
#include "testbed/windows.h"

namespace {

// The arrow keys' pushes of this frame: a frame that takes several steps
// (the timeline's play faster than normal) gives each step the same pushes,
// as holding the keys through that many frames would.
std::vector<vec3f> framePushes;

}  // namespace

bool Testbed_LoadReplay(const std::string& path, std::string* error) {
  return Replay_LoadPlayback(path, error);
}

const char* Testbed_ContainerPath() { return Replay_ContainerPath(); }

void Testbed_PrepareReplayFilm(const VideoOptions& options) {
  Film_PrepareReplayFilm(options);
  // The film's windows are drawn where testbed.ini puts them, but a film
  // changes no file of the chamber.
  TestbedWindows_KeepPlacesFile();
}

void Testbed_WindowSize(int* width, int* height) { Film_WindowSize(width, height); }

int Testbed_ExitCode() { return Film_ExitCode(); }

void Testbed_SceneStarting() { Live_Start(); }

void Testbed_BeforeBall() { Tuning_Start(); }

void Testbed_SceneStarted() {
  Instruments_Reset();
  Inspector_Reset();
  Grab_Reset();
  Crosshair_Reset();
  Film_SceneStarted();
  if (Replay_BeginSession()) Instruments_SetPaused(true);
}

void Testbed_ContextRebuilt() { Instruments_ContextRebuilt(); }

void Testbed_BeforeCamera() {
  framePushes.clear();
  Crosshair_NoteUse(TestbedWindows_AnyOpen());
  // The wheel turned over a window is the window's alone; while a body is
  // held it moves the grab's target, and the view from outside stays.
  const bool overWindow = TestbedWindows_PointerOnWindow();
  const bool wheelToGrab = Grab_Update(TestbedWindows_AnyOpen(), overWindow, !Replay_Playing());
  Instruments_Update(Replay_Playing(), Timeline_Shown(), !overWindow && !wheelToGrab);
  // The rewind keys see the pause the instrument keys left, and the settings
  // keys whether a replay (which fixes the settings) still plays.
  Replay_Update(Instruments_Paused(), Instruments_StepDue());
  Timeline_Update();
  Tuning_Update();
  Inspector_Update(TestbedWindows_AnyOpen(), TestbedWindows_PointerOnWindow());
  Film_Update();
}

bool Testbed_StepDue() { return Instruments_StepDue(); }

bool Testbed_KeysPush() { return !Replay_Playing(); }

void Testbed_NotePush(const vec3f& force) {
  framePushes.push_back(force);
  Replay_NotePush(force);
}

void Testbed_ContextEnding() { TestbedWindows_ContextEnding(); }

void Testbed_Shutdown() {
  Film_Shutdown();
  TestbedWindows_Shutdown();
}

bool Testbed_PointerFree() { return TestbedWindows_AnyOpen(); }

bool Testbed_LookDragging() { return TestbedWindows_LookDragging(); }

void Testbed_BeforeView() {
  // A replay's view first, so that the view from outside it gives is the
  // one applied; then what is about to be drawn is noted for F8.
  if (Film_OwnView())
    Film_ApplyView();
  else
    Replay_ApplyView();
  Instruments_ApplyOutsideView();
  Replay_NoteView();
}

void Testbed_BeforeSceneUpdate() {
  // A new chamber: the step profile's figures were of the old one.
  if (Live_Update()) Instruments_ResetProfile();
}

void Testbed_Step() {
  // One step while paused (O), or when it ends a replay; several in a frame
  // while the timeline plays faster than normal. The session's record takes
  // each: a replay feeds its bodies and pushes just before it, and stands
  // paused after its last.
  const bool running = !Instruments_Paused();
  // A grab pulls before every step, after the frame's pushes.
  Grab_BeforeStep();
  Timeline_TakeStep();
  Film_NoteStep();
  for (int extra = 1; running && extra < Instruments_StepsPerFrame() && !Instruments_Paused();
       ++extra) {
    Replay_NoteUndrawnView();
    if (Veruruve::Physics::Volume* ball = Sandbox_Ball())
      for (const vec3f& force : framePushes) {
        ball->force += force;
        Replay_NotePush(force);
      }
    Grab_BeforeStep();
    Timeline_TakeStep();
    Film_NoteStep();
  }
}

void Testbed_AfterChamberDrawn() {
  Instruments_DrawScene();
  Inspector_DrawScene();
  Grab_DrawScene();
  Crosshair_Draw(TestbedWindows_AnyOpen(), TestbedWindows_PointerOnWindow());
}

// The testbed draws nothing in the overlay's projection: its status lines
// are in the windows' overlay, drawn at the end of the frame.
void Testbed_AfterPanelDrawn() {}

void Testbed_EndFrame() {
  // The windows over everything else, and in the screenshot.
  TestbedWindows_Draw();
  Film_EndFrame();
  Instruments_EndFrame();
}
