// An off-screen context through EGL: Mesa's surfaceless platform needs no
// display server, and the context's OpenGL calls go through the same
// libGL entry points as the window's (EGL and GLX share one dispatch), so
// the program draws with its ordinary code. OSMesa would export a second,
// clashing set of gl* functions beside libGL's.
#include "platform/offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace offscreen {
namespace {

EGLDisplay display = EGL_NO_DISPLAY;
EGLSurface surface = EGL_NO_SURFACE;
EGLContext context = EGL_NO_CONTEXT;
int surfaceWidth = 0, surfaceHeight = 0;

std::string eglError(const char* what) {
  char text[96];
  std::snprintf(text, sizeof text, "%s (EGL error 0x%04x)", what, eglGetError());
  return text;
}

}  // namespace

bool open(int width, int height, std::string* error) {
  close();
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    *error = "EGL has no platform displays (eglGetPlatformDisplayEXT)";
    return false;
  }
  display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    *error = eglError("cannot reach Mesa's surfaceless EGL platform");
    display = EGL_NO_DISPLAY;
    return false;
  }
  // The window's buffers: 8 bits a colour with alpha, a 24-bit depth buffer.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                     EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                     EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
  EGLConfig config;
  EGLint configs = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &configs) || configs == 0) {
    *error = eglError("no EGL configuration with RGBA 8-bit colour and 24-bit depth");
    close();
    return false;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    *error = eglError("cannot make an off-screen buffer of that size");
    close();
    return false;
  }
  // Desktop OpenGL with its compatibility profile: the program draws with
  // the fixed-function pipeline, as in the window.
  eglBindAPI(EGL_OPENGL_API);
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
    *error = eglError("cannot make an OpenGL context");
    close();
    return false;
  }
  surfaceWidth = width;
  surfaceHeight = height;
  return true;
}

void close() {
  if (display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglTerminate(display);
  display = EGL_NO_DISPLAY;
  surface = EGL_NO_SURFACE;
  context = EGL_NO_CONTEXT;
  surfaceWidth = surfaceHeight = 0;
}

bool isOpen() { return context != EGL_NO_CONTEXT; }

void size(int* width, int* height) {
  *width = surfaceWidth;
  *height = surfaceHeight;
}

}  // namespace offscreen
