// The chamber's calls into the testbed, handed on to its modules in the
// order each moment of the frame needs.
#include "testbed/testbed.h"

#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"
#include "testbed/video/film.h"
#include "testbed/windows.h"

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
  Film_SceneStarted();
  Replay_BeginSession();
}

void Testbed_ContextRebuilt() { Instruments_ContextRebuilt(); }

void Testbed_BeforeCamera() {
  Instruments_Update();
  Film_Update();
}

bool Testbed_StepDue() { return Instruments_StepDue(); }

bool Testbed_KeysPush() { return !Replay_Playing(); }

void Testbed_NotePush(const vec3f& force) { Replay_NotePush(force); }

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
  Instruments_TakeStep();
  Film_NoteStep();
}

void Testbed_AfterChamberDrawn() { Instruments_DrawScene(); }

void Testbed_AfterPanelDrawn() {
  Instruments_DrawOverlay();
  Live_DrawOverlay();
}

void Testbed_EndFrame() {
  // The windows over everything else, and in the screenshot.
  TestbedWindows_Draw();
  Film_EndFrame();
  Instruments_EndFrame();
}
