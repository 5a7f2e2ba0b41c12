// The chamber's calls into the testbed, handed on to its modules in the
// order each moment of the frame needs.
#include "testbed/testbed.h"

#include "testbed/inspector/inspector.h"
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
  Inspector_Reset();
  Replay_BeginSession();
}

void Testbed_ContextRebuilt() { Instruments_ContextRebuilt(); }

void Testbed_BeforeCamera() {
  Instruments_Update();
  Inspector_Update(TestbedWindows_AnyOpen(), TestbedWindows_PointerOnWindow());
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

void Testbed_Step() { Instruments_TakeStep(); }

void Testbed_AfterChamberDrawn() {
  Instruments_DrawScene();
  Inspector_DrawScene();
}

void Testbed_AfterPanelDrawn() {
  Instruments_DrawOverlay();
  Live_DrawOverlay();
}

void Testbed_EndFrame() {
  // The windows over everything else, and in the screenshot.
  TestbedWindows_Draw();
  Instruments_EndFrame();
}
