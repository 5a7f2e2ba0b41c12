// The body inspector: select a body (I at the crosshair, a left click on it
// with the pointer free, or the window's list) and see every field of it in
// the state in view, live or rewound; the selected body is outlined in the
// scene. Until I is pressed nothing here draws, reads the GL state or
// changes a step.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/ray.h"
#include "physics/physics.h"
#include "testbed/ui/ui.h"

// How far from the eye a body can be picked, units.
constexpr float kPickDistance = 20.0f;

struct InspectorState {
  bool open = false;  // the window; it frees the pointer as the others do
  int selected = -1;  // index into the world's bodies; -1: none
  // A pick asked for this frame, made with this frame's view once the
  // chamber is drawn: at the window's pixel (pickX, pickY), y downwards.
  bool pickPending = false;
  float pickX = 0, pickY = 0;
  bool keyDown = false;       // I was down in the previous frame
  bool leftDown = false;      // the left button was down in the previous frame
  InspectorWindowState window;
};

extern InspectorState inspector;

// The first body the ray meets within maxDistance, skipping body skip (the
// ball the eye rides on; -1 for none); -1 when it meets none. Balls by a
// ray-sphere test, boxes by a ray-cube test on their world transform.
int Inspector_Pick(const Veruruve::Physics::PhysicsWorld& world, const Ray& ray,
                   float maxDistance, int skip);
// Every field of body index of the world, as the inspector shows it. The
// index must be that of a body of the world.
InspectedBody Inspector_Describe(const Veruruve::Physics::PhysicsWorld& world, std::size_t index);
// The list's names of the world's bodies.
std::vector<std::string> Inspector_BodyNames(const Veruruve::Physics::PhysicsWorld& world);

// A start-up of the scene: nothing selected, the window closed.
void Inspector_Reset();
// Per frame, before the camera: I (opens the window), and a left click
// while the pointer is free (pointerFree) and not on a window (overWindow).
void Inspector_Update(bool pointerFree, bool overWindow);
// In the 3D scene after the chamber: the pick asked for this frame, then
// the outline of the selected body.
void Inspector_DrawScene();
// In the 3D scene with the frame's view: the body that a pick at the
// window's pixel (x, y) would take, outlined as the one I or Space would
// take (not the selected one's magenta). Nothing when it meets none.
void Inspector_OutlineAimed(float x, float y);
// The window, in the frame's ImGui frame.
void Inspector_DrawWindow(const UiRect& firstPlace, std::uint64_t step);
