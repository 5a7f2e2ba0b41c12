// Grabbing a body: Space pulls the body under the crosshair toward a point on
// the view ray, a left-drag with the pointer free pulls the body under the
// pointer toward the pointer, and the mouse wheel moves that point nearer or
// farther. The pull is a spring added to the body's force before each
// physics step and noted in the session as a force on that body, so a saved
// session replays it bit for bit. Until Space or a left-drag grabs a body,
// nothing here draws anything or changes a step.
#pragma once

#include <cstdint>

#include "geometry/ray.h"
#include "geometry/vector.h"
#include "physics/physics.h"

// Space grabs the first body the view ray meets within this many units.
constexpr float kGrabReach = 20.0f;
// The grab's spring, per physics step (velocities are units per step): each
// step a grabbed body's force gains k·m·(target − position) − c·m·velocity,
// so its acceleration is k·(target − position) − c·velocity whatever its
// mass. The step integrates v += F/m, x += v; with k = (1 − r)² and
// c = 1 − r² the offset shrinks as (1 + a·n)·rⁿ: critically damped for
// that integration (a double root r, no overshoot). r = 11/16 brings the
// offset within 2% in 16 steps, a quarter of a second at the normal step of
// 16 ms. Both are exact binary fractions, so the force is the same bits
// everywhere.
constexpr float kGrabStiffness = 25.0f / 256.0f;  // k = (5/16)², per step²
constexpr float kGrabDamping = 135.0f / 256.0f;   // c = 1 − (11/16)², per step
// The target's distance in front of the eye stays within these, units: no
// nearer than a shot ball starts (clear of the ball the eye rides on), no
// farther than the reach.
constexpr float kGrabNearest = 0.05f;
// Each wheel notch moves the target by this factor of its distance (a notch
// away from the user: nearer), as it moves the eye of the view from outside.
constexpr float kGrabWheelStep = 1.2f;
// A left press on a body becomes a grab once the pointer has moved this many
// pixels from where it went down; released before, it was a click (the
// inspector's).
constexpr float kGrabDragPixels = 3.0f;
// The view's vertical field, degrees, as the scene's projection sets it.
constexpr double kGrabFieldOfView = 45.0;

// Where the eye is and where it looks, in the world: what turns a pixel of
// the window into a ray.
struct GrabView {
  vec3f eye;
  vec3f forward, right, up;  // the view's axes, unit length
  float width = 1, height = 1;  // the window, pixels
};

// The ray from the eye through the pixel (x, y) of the window (y downwards;
// the window's centre gives the view's forward direction).
Ray Grab_PointerRay(const GrabView& view, float x, float y);
// The point where that ray meets the plane that faces the eye at depth units
// in front of it (the plane at right angles to the view's forward direction).
vec3f Grab_TargetOnPlane(const GrabView& view, float x, float y, float depth);
// The force a grab adds to a body of that mass before a step.
vec3f Grab_SpringForce(float mass, const vec3f& target, const vec3f& position,
                       const vec3f& velocity);
// The wheel turned by notches (away from the user positive) while a grab
// holds a target at depth: the new depth, within kGrabNearest and kGrabReach.
float Grab_WheelDepth(float depth, int notches);

// What holds the grab: Space (the target on the view ray), or the left
// button dragging (the target under the pointer).
enum class GrabHold { None, Space, Pointer };

struct GrabState {
  GrabHold hold = GrabHold::None;
  int body = -1;     // index into the world's bodies while held
  float depth = 0;   // the target's plane, units in front of the eye
  float pointerX = 0, pointerY = 0;  // the pixel the target is under
  // A left press on a body, not yet a drag: where it went down, and what it
  // met there.
  bool pressPending = false;
  float pressX = 0, pressY = 0;
  int pressBody = -1;
  float pressDepth = 0;
  bool spaceDown = false;  // Space was down in the previous frame
  bool leftDown = false;   // the left button was down in the previous frame
  int lastWheel = 0;       // the wheel's position last frame
  bool wheelKnown = false;
  // The eye when the grab began: the target of the ball the eye rides on
  // (held from outside) is set from it.
  vec3f anchorEye;
};

extern GrabState grab;

// The body of world the ray meets first within kGrabReach, skipping body
// skip (−1: none), and the depth in front of the eye of its centre; −1 when
// it meets none.
int Grab_Pick(const Veruruve::Physics::PhysicsWorld& world, const GrabView& view, const Ray& ray,
              int skip, float* depth);

// The view the scene shows now: the eye on the ball (or behind it, from
// outside), turned by the camera's angles and frame.
GrabView Grab_CurrentView();
// A start-up of the scene: nothing held (the keys held stay remembered).
void Grab_Reset();
// Per frame, before the camera: Space, the left button and the wheel.
// pointerFree: a testbed window is open; overWindow: the pointer is on one
// (its clicks and its wheel are the window's). allowed: false while a replay
// plays from its file (it fixes every force), which lets go of a grab.
// Returns whether the wheel's turns of this frame were the grab's.
bool Grab_Update(bool pointerFree, bool overWindow, bool allowed);
// Whether a body is held now.
bool Grab_Holding();
// Just before each physics step while held: the spring's force added to the
// body's accumulator and noted in the session for that body.
void Grab_BeforeStep();
// In the 3D scene after the chamber: the line from the held body to its
// target.
void Grab_DrawScene();
