// The testbed: everything the window adds to the test chamber for the people
// who tune physics bodies with it (the instruments, rewind and replay in the
// window, following the chamber's files, the settings in the window).
//
// The chamber's own code (core/, sandbox/) enters the testbed through these
// calls alone, in the order the frame makes them, and uses no other header of
// testbed/. The testbed sits above the chamber: it reads and changes the
// scene's and the core's records, and calls down into them, never the other
// way round. With no testbed key pressed, no --replay and no file changing,
// none of these calls draws anything or changes a step.
#pragma once

#include <string>

#include "geometry/vector.h"
#include "launch/launch.h"

// ---- Start-up and shut-down --------------------------------------------------

// chamber --replay FILE, before any window opens: reads and checks the file
// and its container file. On failure error is one line naming the file and
// line, and the program does not start.
bool Testbed_LoadReplay(const std::string& path, std::string* error);
// The container file the scene loads: "0.ctr", or the one a replay names.
const char* Testbed_ContainerPath();
// chamber --replay FILE --video OUT, once the replay is loaded and before
// any window opens: the program draws off-screen into the film and ends
// with the replay.
void Testbed_PrepareReplayFilm(const VideoOptions& options);
// When the window is opened, with the size the settings file gave: a
// replay film's own size (--video-size) replaces it.
void Testbed_WindowSize(int* width, int* height);
// The program's exit code after the last cycle: 1 when a replay film could
// not be written, else 0.
int Testbed_ExitCode();

// The scene's start-up (every cycle, so after F11 too), in this order:
// first thing, before the scene reads its files (the files are followed as
// they are now, so a change during the start-up is noticed);
void Testbed_SceneStarting();
// once the rooms are loaded and before the ball is made (the settings in
// force, from "physics.txt" or the replay);
void Testbed_BeforeBall();
// last thing, with the ball made (instruments off, a new session recorded).
void Testbed_SceneStarted();

// The OpenGL context was (re)built: forget what was kept in the old one.
// Makes no GL call.
void Testbed_ContextRebuilt();

// Before the OpenGL context goes (a reset, the window rebuilt): what the
// testbed made in it is freed there.
void Testbed_ContextEnding();
// At the end of the program, after the last cycle.
void Testbed_Shutdown();

// ---- Each frame --------------------------------------------------------------

// Before the camera's update: the testbed's keys.
void Testbed_BeforeCamera();
// Whether a physics step runs in this frame: the camera's pushes and the
// scene's step both ask, so that they always coincide.
bool Testbed_StepDue();
// Whether the arrow keys push the ball (not while a replay feeds it).
bool Testbed_KeysPush();
// A push the arrow keys add to the ball's force for the coming step.
void Testbed_NotePush(const vec3f& force);
// Whether the pointer is free for the testbed's windows (one is open): the
// mouse look then turns the view only while Testbed_LookDragging says so,
// and never moves the pointer back.
bool Testbed_PointerFree();
// Per frame, in the mouse look while the pointer is free: whether the view
// turns with this frame's move (a right-button drag).
bool Testbed_LookDragging();
// First thing of the camera's view transform.
void Testbed_BeforeView();
// Per frame, after the camera's update and before the scene's step: a look
// at the chamber's files.
void Testbed_BeforeSceneUpdate();
// Takes the scene's physics step; every step of the scene goes through here.
void Testbed_Step();
// In the 3D scene after the chamber is drawn (model-view holding the view).
void Testbed_AfterChamberDrawn();
// In the overlay projection after the debug panel is drawn.
void Testbed_AfterPanelDrawn();
// At the end of the frame's render, after the overlay.
void Testbed_EndFrame();
