// The chamber's calls into the testbed, handed on to its modules in the
// order each moment of the frame needs.
#include "testbed/testbed.h"

#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"

bool Testbed_LoadReplay(const std::string& path, std::string* error) {
  return Replay_LoadPlayback(path, error);
}

const char* Testbed_ContainerPath() { return Replay_ContainerPath(); }

void Testbed_SceneStarting() { Live_Start(); }

void Testbed_BeforeBall() { Tuning_Start(); }

void Testbed_SceneStarted() {
  Instruments_Reset();
  Replay_BeginSession();
}

void Testbed_ContextRebuilt() { Instruments_ContextRebuilt(); }

void Testbed_BeforeCamera() { Instruments_Update(); }

bool Testbed_StepDue() { return Instruments_StepDue(); }

bool Testbed_KeysPush() { return !Replay_Playing(); }

void Testbed_NotePush(const vec3f& force) { Replay_NotePush(force); }

void Testbed_BeforeView() { Instruments_ApplyOutsideView(); }

void Testbed_BeforeSceneUpdate() { Live_Update(); }

void Testbed_Step() { Instruments_TakeStep(); }

void Testbed_AfterChamberDrawn() { Instruments_DrawScene(); }

void Testbed_AfterPanelDrawn() {
  Instruments_DrawOverlay();
  Live_DrawOverlay();
}

void Testbed_EndFrame() { Instruments_EndFrame(); }
