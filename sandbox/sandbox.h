// The test-chamber screen: the scene (the chamber model, the rooms of the
// container file and the ball), the camera that rides on the ball, and the
// debug overlay.
//
// Like the core, the scene keeps its state in one process-wide record,
// sandbox, made empty at program start.
#pragma once

#include <string>
#include <vector>

#include "geometry/model.h"
#include "geometry/vector.h"
#include "physics/physics.h"

struct Camera {
  vec3f cameraPosition;      // where the view is; each render puts it on the ball
  vec3f cameraRestPosition;  // what cameraPosition is smoothed towards
  vec3f cameraAngles;        // current (pitch, yaw, roll) in degrees, no limits
  vec3f targetAngles;        // (pitch, yaw, roll) the mouse moves; the angles follow
};

struct MousePosition {
  int x = 0, y = 0;  // window pixels
};

// The debug overlay's bracketed panel.
struct OverlayPanel {
  float halfWidth = 0, halfHeight = 0;  // pixels
  float centreX = 0, centreY = 0;       // overlay pixels, y downwards
};

struct SandboxState {
  std::vector<std::string> directoryList;  // the working directory, in listing order
  std::vector<Model> modelList;            // the models of this start-up; entry 0 is drawn
  unsigned chamberList = 0;                // display list of the chamber
  std::vector<std::string> hudLines;       // this frame's overlay lines
  // The rooms (owned: the container loader deletes the ones it replaces)
  // and the bodies; entry 0 of objects is the ball, owned by the scene.
  Veruruve::Physics::PhysicsWorld world;
  float nextStepTime = 0;  // frameTimer.total after which the next step runs
  Camera camera;
  mat4f cameraBasis;  // orientation of the camera frame; its translation stays 0
  MousePosition lastMouse;
  OverlayPanel panel;  // where the last Overlay_Draw put the panel
};

extern SandboxState sandbox;

// Scene (the hooks the core calls).
// Once per start-up cycle, after the window, GL state and font exist. A
// reset starts from an empty object list, so the new ball is entry 0.
void Sandbox_Initialize();
// Rebuilds everything the scene keeps in the OpenGL context; also run after
// every rebuild of the window.
void Sandbox_LoadTextures();
// Per frame, after the camera update: the "Containers: " line and, when due,
// one physics step.
void Sandbox_Update();
// Per frame while the screen shows: the chamber, the bodies' lines, the overlay.
void Sandbox_Render();
// A new ball as the scene makes it: a CollisionSphere of mass 10 and radius
// 0.02 at position, not rotated, gravity (0, -1, 0). The caller owns it.
Veruruve::Physics::CollisionSphere* Sandbox_MakeBall(const vec3f& position);
// The same with the mass and radius of the settings in force.
Veruruve::Physics::CollisionSphere* Sandbox_MakeBall(const vec3f& position,
                                                     const Veruruve::Tuning::Settings& settings);
// A new box body: a cube of half-size settings.radius centred on position,
// a room's class with its six faces added with flags 0 (so that its shared
// vertex list holds the eight corners), mass settings.mass, not rotated,
// gravity (0, -1, 0), its world transform already computed. Boxes meet the
// rooms only: the step's pair test is between spheres. The caller owns it.
Veruruve::Physics::CollisionBox* Sandbox_MakeBox(const vec3f& position,
                                                 const Veruruve::Tuning::Settings& settings);
// The half-size of a box made by Sandbox_MakeBox, from its corners.
float Sandbox_BoxHalfSize(const Veruruve::Physics::CollisionBox& box);
// Whether the box has the faces Sandbox_MakeBox gives a cube of its
// half-size: then its size alone makes it again.
bool Sandbox_IsMadeBox(const Veruruve::Physics::CollisionBox& box);
// Deletes every body and puts a fresh ball at the start position as entry 0.
void Sandbox_StartBall();
// Deletes the bodies and rooms, once the last cycle has ended.
void Sandbox_Destroy();
// The ball, entry 0 of the world's objects; null before the first start-up.
Veruruve::Physics::Volume* Sandbox_Ball();
// Compiles the triangles of model into the current display list (or draws
// them): colours from the materials' diffuse colours, light-emitting
// materials left out, triangles with out-of-range vertices skipped.
void Sandbox_DrawModel(const Model& model);
// The "Containers: " line of a body: each index followed by one space.
std::string Sandbox_ContainersLine(const Veruruve::Physics::PhysicsObject& body);

// Camera.
// Per frame, before the Sandbox update: pushes, gravity alignment, mouse
// look, smoothing and the camera's overlay lines.
void Camera_Update();
// Applies the view to the current model-view matrix and puts the camera on
// the ball.
void Camera_ApplyView();
// The level forward and left directions of the view: the basis turned by
// yawDegrees about its y axis, applied to (0, 0, -1) and (-1, 0, 0).
void Camera_PushDirections(const mat4f& basis, float yawDegrees, vec3f* forward, vec3f* left);
// Turns the basis a fraction 5 x dt of the way towards the frame whose up is
// -gravity, keeping its z axis as close as it can; dt in seconds.
void Camera_AlignToGravity(mat4f& basis, const vec3f& gravity, float dt);

// Debug overlay.
// The lines of the panel: the fixed ones, then this frame's hudLines.
std::vector<std::string> Overlay_Lines();
// Size and place of the panel for these lines in the current window.
OverlayPanel Overlay_Panel(const std::vector<std::string>& lines);
// Most balls besides the ball itself that the panel lists.
constexpr int kMaxListedBalls = 8;
// How many more lines the panel can take below its top edge, in a window
// windowHeight pixels high, when linesBefore are already in it.
int Overlay_LineRoom(int linesBefore, unsigned windowHeight);
// The "Volume [i]" and "Position x, y, z" lines of the bodies at positions
// (entry 0 is the ball, always listed). The other balls are listed when
// there are at most kMaxListedBalls and their lines fit in lineRoom;
// otherwise as many as fit (at most kMaxListedBalls), then one line
// "... and N more balls" ("... and N more bodies" when boxesAmongThem: some
// of the bodies are boxes).
std::vector<std::string> Overlay_BodyLines(const std::vector<vec3f>& positions, int lineRoom,
                                           bool boxesAmongThem = false);
// Draws the panel in the overlay projection and empties hudLines.
void Overlay_Draw();
