// Grabbing a body in the program: Space and the left button, the wheel while
// a body is held, the spring's force before each step, and the grab's line.
#include <GL/gl.h>

#include <cmath>

#include "core/core.h"
#include "platform/platform.h"
#include "sandbox/sandbox.h"
#include "testbed/grab/grab.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"

using Veruruve::Physics::Volume;

GrabState grab;

namespace {

// The grab's line and the cross at its target: violet, which no other
// drawing of the testbed uses; the cross this many units across.
const float kLineColour[3] = {0.65f, 0.45f, 1.0f};
constexpr float kCrossSize = 0.01f;

bool finite(const vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void release() {
  grab.hold = GrabHold::None;
  grab.body = -1;
}

// The ball the eye rides on is held only from outside: from inside, the
// eye would chase its own target.
bool heldBodyValid() {
  if (grab.body < 0 || static_cast<std::size_t>(grab.body) >= sandbox.world.objects.size())
    return false;
  return grab.body != 0 || Instruments_OutsideView();
}

// The window's centre pixel: its ray is the view's forward direction.
float centreX() { return static_cast<float>(static_cast<unsigned>(core.width)) / 2 - 0.5f; }
float centreY() { return static_cast<float>(static_cast<unsigned>(core.height)) / 2 - 0.5f; }

vec3f column(const mat4f& m, int c) { return vec3f(m[4 * c], m[4 * c + 1], m[4 * c + 2]); }

// The held body's target with the view as it is now.
vec3f currentTarget() {
  GrabView view = Grab_CurrentView();
  // The ball the eye rides on would carry the eye, and so its own target,
  // along with it: its target is set from the eye where the grab began.
  if (grab.body == 0) view.eye = grab.anchorEye;
  return Grab_TargetOnPlane(view, grab.pointerX, grab.pointerY, grab.depth);
}

void start(GrabHold hold, int body, float depth, float x, float y, const GrabView& view) {
  grab.hold = hold;
  grab.body = body;
  grab.depth = depth;
  grab.pointerX = x;
  grab.pointerY = y;
  grab.anchorEye = view.eye;
}

}  // namespace

GrabView Grab_CurrentView() {
  // The view turns the world by pitch, then yaw, then the inverse of the
  // camera's frame: its axes are the eye's axes turned back through frame x
  // yaw x pitch (see Camera_ApplyView).
  const Camera& camera = sandbox.camera;
  const double pitch = static_cast<double>(camera.cameraAngles.x) * M_PI / 180.0;
  const double yaw = static_cast<double>(camera.cameraAngles.y) * M_PI / 180.0;
  const float sp = static_cast<float>(std::sin(pitch)), cp = static_cast<float>(std::cos(pitch));
  const float sy = static_cast<float>(std::sin(yaw)), cy = static_cast<float>(std::cos(yaw));
  const vec3f localForward(-sy * cp, sp, -cy * cp), localRight(cy, 0, -sy),
      localUp(sp * sy, cp, sp * cy);
  const mat4f& b = sandbox.cameraBasis;
  const vec3f x = column(b, 0), y = column(b, 1), z = column(b, 2);
  auto turned = [&](const vec3f& v) { return v.x * x + v.y * y + v.z * z; };
  GrabView view;
  view.forward = normalised(turned(localForward));
  view.right = normalised(turned(localRight));
  view.up = normalised(turned(localUp));
  // The eye rides on the ball, moved by the second and third debug values
  // in the camera's frame, and steps back along its line of sight from
  // outside.
  const Volume* ball = Sandbox_Ball();
  const vec3f centre = ball ? ball->position : camera.cameraPosition;
  view.eye = centre - turned(vec3f(0, core.activeDebug[1].value, core.activeDebug[2].value));
  if (Instruments_OutsideView()) view.eye = view.eye - instruments.outsideDistance * view.forward;
  view.width = static_cast<float>(static_cast<unsigned>(core.width));
  view.height = static_cast<float>(static_cast<unsigned>(core.height));
  return view;
}

void Grab_Reset() {
  // The keys, the button and the wheel stay remembered, so that one held or
  // turned through a reset does not act again.
  GrabState kept = grab;
  grab = GrabState();
  grab.spaceDown = kept.spaceDown;
  grab.leftDown = kept.leftDown;
  grab.lastWheel = kept.lastWheel;
  grab.wheelKnown = kept.wheelKnown;
}

bool Grab_Update(bool pointerFree, bool overWindow, bool allowed) {
  const int wheel = glfwGetMouseWheel();
  const int notches = grab.wheelKnown ? wheel - grab.lastWheel : 0;
  grab.lastWheel = wheel;
  grab.wheelKnown = true;
  const bool space = glfwGetKey(GLFW_KEY_SPACE) == GLFW_PRESS;
  const bool left = glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
  const bool spacePressed = space && !grab.spaceDown;
  const bool leftPressed = left && !grab.leftDown;
  grab.spaceDown = space;
  grab.leftDown = left;
  int mouseX = 0, mouseY = 0;
  glfwGetMousePos(&mouseX, &mouseY);
  const float px = static_cast<float>(mouseX), py = static_cast<float>(mouseY);

  if (!allowed) {
    release();
    grab.pressPending = false;
    return false;
  }
  if ((grab.hold == GrabHold::Space && !space) || (grab.hold == GrabHold::Pointer && !left))
    release();
  if (!left) grab.pressPending = false;

  const int skip = Instruments_OutsideView() ? -1 : 0;
  if (grab.hold == GrabHold::None && spacePressed) {
    const GrabView view = Grab_CurrentView();
    float depth = 0;
    const int body = Grab_Pick(sandbox.world, view, Grab_PointerRay(view, centreX(), centreY()),
                               skip, &depth);
    if (body >= 0) start(GrabHold::Space, body, depth, centreX(), centreY(), view);
  }
  if (grab.hold == GrabHold::None && leftPressed && pointerFree && !overWindow) {
    // Picked where the button went down; held once the pointer moves.
    const GrabView view = Grab_CurrentView();
    grab.pressBody = Grab_Pick(sandbox.world, view, Grab_PointerRay(view, px, py), skip,
                               &grab.pressDepth);
    grab.pressPending = grab.pressBody >= 0;
    grab.pressX = px;
    grab.pressY = py;
  }
  if (grab.pressPending && grab.hold == GrabHold::None &&
      std::hypot(px - grab.pressX, py - grab.pressY) >= kGrabDragPixels) {
    grab.pressPending = false;
    start(GrabHold::Pointer, grab.pressBody, grab.pressDepth, px, py, Grab_CurrentView());
  }
  if (grab.hold == GrabHold::Pointer) {
    grab.pointerX = px;
    grab.pointerY = py;
  }
  if (grab.hold != GrabHold::None && !heldBodyValid()) release();
  if (grab.hold == GrabHold::None) return false;
  // Turned over a window, the wheel is the window's alone.
  if (!overWindow) grab.depth = Grab_WheelDepth(grab.depth, notches);
  return true;
}

bool Grab_Holding() { return grab.hold != GrabHold::None; }

void Grab_BeforeStep() {
  if (grab.hold == GrabHold::None) return;
  // The body may be gone: rewound to before it joined.
  if (!heldBodyValid()) {
    release();
    return;
  }
  Volume& body = *sandbox.world.objects[static_cast<std::size_t>(grab.body)];
  const vec3f force = Grab_SpringForce(body.mass, currentTarget(), body.position, body.velocity);
  // A broken body (its position or velocity no longer finite) is let go: a
  // force that is not a number would break every replay of the session.
  if (!finite(force)) {
    release();
    return;
  }
  body.force += force;
  Replay_NotePush(force, static_cast<std::uint32_t>(grab.body));
}

void Grab_DrawScene() {
  if (grab.hold == GrabHold::None || !heldBodyValid()) return;
  const vec3f from = sandbox.world.objects[static_cast<std::size_t>(grab.body)]->position;
  const vec3f to = currentTarget();
  if (!finite(from) || !finite(to)) return;
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  // Seen through walls, as the inspector's outline: the body may be behind one.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glColor3f(kLineColour[0], kLineColour[1], kLineColour[2]);
  glBegin(GL_LINES);
  glVertex3f(from.x, from.y, from.z);
  glVertex3f(to.x, to.y, to.z);
  const vec3f axes[3] = {vec3f(kCrossSize / 2, 0, 0), vec3f(0, kCrossSize / 2, 0),
                         vec3f(0, 0, kCrossSize / 2)};
  for (const vec3f& a : axes) {
    const vec3f p = to - a, q = to + a;
    glVertex3f(p.x, p.y, p.z);
    glVertex3f(q.x, q.y, q.z);
  }
  glEnd();
  glPopAttrib();
}
