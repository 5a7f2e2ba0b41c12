// The crosshair at the view's centre and the outline of the body it aims at.
#include "testbed/crosshair.h"

#include <GL/gl.h>

#include "core/core.h"
#include "platform/platform.h"
#include "testbed/grab/grab.h"
#include "testbed/inspector/inspector.h"
#include "testbed/video/film.h"

namespace {

// The testbed's own keys: any of them down puts the testbed in use. (Not
// F12: a screenshot shows the frame as it was.)
const int kTestbedKeys[] = {'P', 'O', '[', ']', 'B', 'I', 'L', 'T', ',', '.', GLFW_KEY_SPACE,
                            GLFW_KEY_F1, GLFW_KEY_F2, GLFW_KEY_F3, GLFW_KEY_F4, GLFW_KEY_F5,
                            GLFW_KEY_F6, GLFW_KEY_F7, GLFW_KEY_F8, GLFW_KEY_F10};

// The cross's arms, pixels: from this far from the centre to that far.
constexpr float kArmFrom = 3, kArmTo = 9;

bool inUse = false;

// A vertex pixels (x right, y up) from the window's centre, with both
// projection and model-view the identity: -1 to 1 across the window.
void vertexAt(float x, float y) {
  const float width = static_cast<float>(static_cast<unsigned>(core.width));
  const float height = static_cast<float>(static_cast<unsigned>(core.height));
  glVertex3f(2 * x / width, 2 * y / height, 0);
}

void drawCross() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_LINE_SMOOTH);
  // Dark under light: it shows on the pale walls and in the dark alike.
  const float widths[2] = {3.0f, 1.0f};
  const float greys[2] = {0.0f, 1.0f};
  for (int pass = 0; pass < 2; ++pass) {
    glLineWidth(widths[pass]);
    glColor3f(greys[pass], greys[pass], greys[pass]);
    glBegin(GL_LINES);
    for (int side = -1; side <= 1; side += 2) {
      const float s = static_cast<float>(side);
      vertexAt(s * kArmFrom, 0);
      vertexAt(s * kArmTo, 0);
      vertexAt(0, s * kArmFrom);
      vertexAt(0, s * kArmTo);
    }
    glEnd();
  }
  glPopAttrib();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void Crosshair_NoteUse(bool windowOpen) {
  if (inUse || Film_Drawing()) return;
  inUse = windowOpen;
  for (int key : kTestbedKeys)
    if (glfwGetKey(key) == GLFW_PRESS) inUse = true;
}

void Crosshair_Reset() { inUse = false; }

bool Crosshair_Shown() { return inUse && !Film_Drawing(); }

void Crosshair_Draw(bool pointerFree, bool pointerOnWindow) {
  if (!Crosshair_Shown()) return;
  // While a body is held its violet line shows what is taken.
  if (!Grab_Holding()) {
    if (!pointerFree) {
      Inspector_OutlineAimed(static_cast<float>(static_cast<unsigned>(core.width)) / 2,
                             static_cast<float>(static_cast<unsigned>(core.height)) / 2);
    } else if (!pointerOnWindow) {
      int x = 0, y = 0;
      glfwGetMousePos(&x, &y);
      Inspector_OutlineAimed(static_cast<float>(x), static_cast<float>(y));
    }
  }
  drawCross();
}
