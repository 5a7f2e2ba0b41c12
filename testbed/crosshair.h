// The crosshair: once the testbed is in use (a testbed key pressed, or a
// window open) a small cross marks the view's centre, where Space grabs and
// I inspects, and the body they would take is outlined; with the pointer
// free (a window open), the body under the pointer. Before that, and in a
// film drawn from a replay, nothing here draws: the chamber's frames stay
// as they always were.
#pragma once

// Per frame, before the testbed's keys act: whether one of them is down now
// or a window is open. The testbed stays in use until the scene starts again.
void Crosshair_NoteUse(bool windowOpen);
// A start-up of the scene (F11 too): not in use.
void Crosshair_Reset();
bool Crosshair_Shown();
// Last thing in the 3D scene, with the view's matrices current: the outline
// of the body aimed at, then the cross over everything.
void Crosshair_Draw(bool pointerFree, bool pointerOnWindow);
