// The inspector in the program: its key and clicks, the pick made with the
// frame's own view, the selected body's outline, and its window.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/core.h"
#include "platform/platform.h"
#include "sandbox/sandbox.h"
#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"

using Veruruve::Physics::Volume;
using Veruruve::Physics::VolumeSphere;

InspectorState inspector;

namespace {

// The outline: this much larger than the body, this many segments around a
// ball, in this colour (magenta: no room or instrument drawing uses it).
constexpr float kOutlineScale = 1.3f;
constexpr int kRingSegments = 32;
const float kOutlineColour[3] = {1.0f, 0.25f, 1.0f};
// The body the crosshair or the pointer is on: a closer ring, in mint (no
// other drawing uses it), so that the selected one's stays apart.
constexpr float kAimScale = 1.15f;
const float kAimColour[3] = {0.3f, 1.0f, 0.7f};

bool selectionValid() {
  return inspector.selected >= 0 &&
         static_cast<std::size_t>(inspector.selected) < sandbox.world.objects.size();
}

// The eye's place in the world and the view's model-view matrix now.
vec3f eyeOf(const GLdouble modelView[16]) {
  // modelView = [R | t]: the eye is at -Rᵀ t.
  vec3f eye;
  float* out[3] = {&eye.x, &eye.y, &eye.z};
  for (int c = 0; c < 3; ++c)
    *out[c] = static_cast<float>(-(modelView[4 * c] * modelView[12] +
                                   modelView[4 * c + 1] * modelView[13] +
                                   modelView[4 * c + 2] * modelView[14]));
  return eye;
}

// The body the line from the eye through the window's pixel (x, y) meets
// first, with the view this frame is drawn with; -1 when none. From inside
// the ball the eye rides on, that ball is not picked.
int bodyAt(float pixelX, float pixelY) {
  GLdouble modelView[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Window pixels have y downwards, GL's upwards.
  const double x = pixelX + 0.5;
  const double y = viewport[3] - (pixelY + 0.5);
  GLdouble fx = 0, fy = 0, fz = 0;
  if (gluUnProject(x, y, 1.0, modelView, projection, viewport, &fx, &fy, &fz) != GL_TRUE) return -1;
  Ray ray;
  ray.origin = eyeOf(modelView);
  ray.direction = normalised(vec3f(static_cast<float>(fx), static_cast<float>(fy),
                                   static_cast<float>(fz)) - ray.origin);
  const int skip = Instruments_OutsideView() ? -1 : 0;
  return Inspector_Pick(sandbox.world, ray, kPickDistance, skip);
}

// Where body index shows in the window, pixels (y downwards): a square
// around its centre as wide as its outline.
bool bodyOnScreen(int index, UiRect* box) {
  GLdouble modelView[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const auto i = static_cast<std::size_t>(index);
  const vec3f centre = sandbox.world.objects[i]->position;
  const float size = kOutlineScale * Inspector_Describe(sandbox.world, i).size;
  // The view's right in the world: the model-view's first row.
  const vec3f right(static_cast<float>(modelView[0]), static_cast<float>(modelView[4]),
                    static_cast<float>(modelView[8]));
  const vec3f edge = centre + size * right;
  GLdouble cx = 0, cy = 0, cz = 0, ex = 0, ey = 0, ez = 0;
  if (gluProject(centre.x, centre.y, centre.z, modelView, projection, viewport, &cx, &cy, &cz) !=
          GL_TRUE ||
      gluProject(edge.x, edge.y, edge.z, modelView, projection, viewport, &ex, &ey, &ez) != GL_TRUE)
    return false;
  const double radius = std::hypot(ex - cx, ey - cy);
  const double y = viewport[3] - cy;
  *box = {static_cast<float>(cx - radius), static_cast<float>(y - radius),
          static_cast<float>(cx + radius), static_cast<float>(y + radius)};
  return true;
}

// Makes the pick asked for, with the view this frame was drawn with. The
// window then keeps clear of the body it shows.
void pick() {
  inspector.pickPending = false;
  const int hit = bodyAt(inspector.pickX, inspector.pickY);
  if (hit < 0) return;
  inspector.selected = hit;
  inspector.open = true;
  inspector.window.keepClear = bodyOnScreen(hit, &inspector.window.bodyOnScreen);
}

// A ring around a ball, in the plane facing the eye.
void drawRing(const vec3f& centre, float radius, const vec3f& eye) {
  const vec3f toEye = normalised(eye - centre);
  // Any direction not along toEye gives the ring's two axes.
  const vec3f helper = std::fabs(toEye.y) < 0.9f ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
  const vec3f u = normalised(cross(toEye, helper));
  const vec3f v = cross(toEye, u);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < kRingSegments; ++i) {
    const double angle = 2 * M_PI * i / kRingSegments;
    const vec3f p = centre + radius * (static_cast<float>(std::cos(angle)) * u +
                                       static_cast<float>(std::sin(angle)) * v);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

// The twelve edges of a box's cube, turned and placed by its transform.
void drawCube(const Volume& box, float half) {
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis)
    for (int a = -1; a <= 1; a += 2)
      for (int b = -1; b <= 1; b += 2) {
        float from[3], to[3];
        from[axis] = -half;
        to[axis] = half;
        from[(axis + 1) % 3] = to[(axis + 1) % 3] = static_cast<float>(a) * half;
        from[(axis + 2) % 3] = to[(axis + 2) % 3] = static_cast<float>(b) * half;
        const vec3f p = transformPoint(box.worldTransform, vec3f(from[0], from[1], from[2]));
        const vec3f q = transformPoint(box.worldTransform, vec3f(to[0], to[1], to[2]));
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(q.x, q.y, q.z);
      }
  glEnd();
}

// The outline of body index, scale times its size, in colour.
void drawOutline(int selected, float scale, const float colour[3]) {
  // The ball the eye rides on has no outline from inside it.
  if (selected == 0 && !Instruments_OutsideView()) return;
  const auto index = static_cast<std::size_t>(selected);
  const Volume& body = *sandbox.world.objects[index];
  const InspectedBody described = Inspector_Describe(sandbox.world, index);
  GLdouble modelView[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  // Seen through walls: it shows where the body is wherever it went.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  glColor3f(colour[0], colour[1], colour[2]);
  if (described.shape == InspectedShape::Ball)
    drawRing(body.position, scale * described.size, eyeOf(modelView));
  else
    drawCube(body, scale * described.size);
  glPopAttrib();
}

}  // namespace

void Inspector_Reset() {
  // The keys and buttons held stay remembered, so one held through a reset
  // does not act again.
  const bool keyDown = inspector.keyDown, leftDown = inspector.leftDown;
  inspector = InspectorState();
  inspector.keyDown = keyDown;
  inspector.leftDown = leftDown;
}

void Inspector_Update(bool pointerFree, bool overWindow) {
  const bool key = glfwGetKey('I') == GLFW_PRESS;
  if (key && !inspector.keyDown) {
    inspector.open = true;
    inspector.pickPending = true;
    inspector.pickX = static_cast<float>(static_cast<unsigned>(core.width)) / 2;
    inspector.pickY = static_cast<float>(static_cast<unsigned>(core.height)) / 2;
  }
  inspector.keyDown = key;
  // A click with the pointer free and not on a window: picked where the
  // button went down; the window opens if it meets a body.
  const bool left = glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
  if (left && !inspector.leftDown && pointerFree && !overWindow) {
    int x = 0, y = 0;
    glfwGetMousePos(&x, &y);
    inspector.pickPending = true;
    inspector.pickX = static_cast<float>(x);
    inspector.pickY = static_cast<float>(y);
  }
  inspector.leftDown = left;
}

void Inspector_DrawScene() {
  if (inspector.pickPending) pick();
  if (inspector.open && selectionValid()) drawOutline(inspector.selected, kOutlineScale, kOutlineColour);
}

void Inspector_OutlineAimed(float x, float y) {
  const int aimed = bodyAt(x, y);
  if (aimed >= 0) drawOutline(aimed, kAimScale, kAimColour);
}

void Inspector_DrawWindow(const UiRect& firstPlace, std::uint64_t step) {
  const bool valid = selectionValid();
  InspectedBody body;
  if (valid) body = Inspector_Describe(sandbox.world, static_cast<std::size_t>(inspector.selected));
  const InspectorWindowActions actions =
      InspectorWindow_Draw(&inspector.open, inspector.window, Inspector_BodyNames(sandbox.world),
                           inspector.selected, valid ? &body : nullptr, step, firstPlace);
  if (actions.select >= 0) inspector.selected = actions.select;
}
