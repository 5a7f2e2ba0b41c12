// The chamber's calls into the testbed, handed on to its modules in the
// order each moment of the frame needs.
#include "testbed/testbed.h"

#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"
#include "testbed/windows.h"

bool Testbed_LoadReplay(const std::string& path, std::string* error) {
  return Replay_LoadPlayback(path, error);
}

const char* Testbed_ContainerPath() { return Replay_ContainerPath(); }

void Testbed_SceneStarting() { Live_Start(); }

void Testbed_BeforeBall() { Tuning_Start(); }

void Testbed_SceneStarted() {
  Instruments_Reset();
  if (Replay_BeginSession()) Instruments_SetPaused(true);
}

void Testbed_ContextRebuilt() { Instruments_ContextRebuilt(); }

void Testbed_BeforeCamera() {
  Instruments_Update(Replay_Playing());
  // The rewind keys see the pause the instrument keys left, and the settings
  // keys whether a replay (which fixes the settings) still plays.
  Replay_Update(Instruments_Paused(), Instruments_StepDue());
  Tuning_Update();
}

bool Testbed_StepDue() { return Instruments_StepDue(); }

bool Testbed_KeysPush() { return !Replay_Playing(); }

void Testbed_NotePush(const vec3f& force) { Replay_NotePush(force); }

void Testbed_ContextEnding() { TestbedWindows_ContextEnding(); }

void Testbed_Shutdown() { TestbedWindows_Shutdown(); }

bool Testbed_PointerFree() { return TestbedWindows_AnyOpen(); }

bool Testbed_LookDragging() { return TestbedWindows_LookDragging(); }

void Testbed_BeforeView() { Instruments_ApplyOutsideView(); }

void Testbed_BeforeSceneUpdate() {
  // A new chamber: the step profile's figures were of the old one.
  if (Live_Update()) Instruments_ResetProfile();
}

void Testbed_Step() {
  // The session's record takes the step: a replay feeds its bodies and
  // pushes just before it, and stands paused after its last.
  Replay_BeforeStep();
  Instruments_TakeStep();
  if (Replay_AfterStep()) Instruments_SetPaused(true);
}

void Testbed_AfterChamberDrawn() { Instruments_DrawScene(); }

// The testbed draws nothing in the overlay's projection: its status lines
// are in the windows' overlay, drawn at the end of the frame.
void Testbed_AfterPanelDrawn() {}

void Testbed_EndFrame() {
  // The windows over everything else, and in the screenshot.
  TestbedWindows_Draw();
  Instruments_EndFrame();
}
