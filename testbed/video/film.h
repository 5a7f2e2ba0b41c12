// Films of the window: F10 records what the window shows into
// "video-NNNN.mp4", and chamber --replay FILE --video OUT draws a replay
// off-screen, without a display, into the film OUT. Either way a frame goes
// into the film for each physics step, once the frame showing it is drawn
// whole (instruments and windows included); a frame without a step (paused)
// adds nothing.
//
// With no F10 and no --video nothing here draws, prints or writes anything.
#pragma once

#include <string>

#include "launch/launch.h"

// Most F10 films in one directory ("video-9999.mp4").
constexpr int kMaxFilms = 9999;

// "video-NNNN.mp4" for a number from 1.
std::string Film_Name(int number);
// The first of them that names nothing in the working directory; "" when
// all kMaxFilms are taken.
std::string Film_FirstFreeName();

// chamber --replay FILE --video OUT, before any window opens: the program
// will draw off-screen, and end once the replay's last step is in the film.
void Film_PrepareReplayFilm(const VideoOptions& options);
// The size the window is opened with: --video-size's in a replay film,
// otherwise left as the settings file gave it.
void Film_WindowSize(int* width, int* height);
// At every start-up of the scene, after the instruments' reset: a replay
// film's instruments (--video-show) are turned on.
void Film_SceneStarted();
// Whether the film sets the view itself (--video-view), instead of the
// replay's recorded view.
bool Film_OwnView();
// First thing of the view transform, with Film_OwnView: the eye on or
// outside the ball, turning towards the ball's velocity.
void Film_ApplyView();
// Per frame, with the instrument keys: F10 starts and stops a film.
void Film_Update();
// Every physics step of the scene.
void Film_NoteStep();
// At the end of the frame's render, everything drawn: the frame into the
// film when a step was taken in it.
void Film_EndFrame();
// After the last cycle: a film still being recorded is ended and saved.
void Film_Shutdown();
// The program's exit code once it has ended: 1 when a replay film could not
// be written, 0 otherwise.
int Film_ExitCode();
// Whether the program draws a replay's film off-screen (chamber --replay
// FILE --video OUT): it shows only what --video-show names.
bool Film_Drawing();
