// The timeline: the window's actions on the kept states (seek, one step
// back or forward, play through them at the play speed, seek into a
// replay's later steps), and whether the window shows. It joins the
// instruments (pause, step, play speed) and the session's record (the kept
// states, the replay), and so sits above both.
#pragma once

#include <cstdint>

// One physics step of the scene with the session's record around it: a
// replay feeds its bodies and pushes just before it, and the physics stands
// paused after a replay's last step.
void Timeline_TakeStep();
// Whether the timeline window shows now: after L, or by itself while paused
// or in a replay when another testbed window is open (the pointer is free
// for windows then), unless it was closed there.
bool Timeline_Shown();
// L or the window's close button: shows it when hidden, hides it when shown.
void Timeline_Toggle();
// The actions each pause the physics first when it runs. Seek shows the
// state of a step: a kept one (the oldest for an older one), or in a replay
// not taken over a later step of its file, played up to in the next frames.
// One step back or forward moves as "," and "." do; forward from the newest
// state takes one physics step, as O does.
void Timeline_Seek(std::uint64_t step);
void Timeline_StepBack();
void Timeline_StepForward();
// Play from a rewound view goes forward through the kept states at the play
// speed, forgetting none, and on from the newest as the physics resumes;
// from the newest it resumes at once. Pause stops either.
void Timeline_PlayPause();
// Whether the physics runs or the timeline plays through the kept states.
bool Timeline_Running();
// Per frame, after the rewind keys: the play through the kept states and
// the seek into a replay's later steps go on.
void Timeline_Update();
