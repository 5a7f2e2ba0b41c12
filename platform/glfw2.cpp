// GLFW 2.x behaviour over GLFW 3 (see platform.h).
#include "platform/platform.h"

#include <cmath>

#include "platform/glfw3_bridge.h"
#include "platform/offscreen.h"

namespace {

using glfw3bridge::Key;

// The application's 2.x size callback. It is reached only through deliverSize and dropped by
// glfwTerminate.
GLFWwindowsizefun sizeCallback = nullptr;
// True between a successful glfwInit and the next glfwTerminate.
bool initialised = false;
// True while the size callback runs: a glfwSwapBuffers made from inside it
// swaps without processing events, so the callback never re-enters itself.
bool inSizeCallback = false;

// Called by the bridge after polling events and by glfwSetWindowSizeCallback. It does nothing
// without a callback or while one is already running.
void deliverSize(int width, int height) {
  if (!sizeCallback || inSizeCallback) return;
  inSizeCallback = true;
  sizeCallback(width, height);
  inSizeCallback = false;
}

// Maps a 2.x special key code to the bridge's Key, returning false for anything else, including
// printable keys.
bool specialKey(int key, Key* out) {
  switch (key) {
    case GLFW_KEY_ESC: *out = Key::Escape; return true;
    case GLFW_KEY_ENTER: *out = Key::Enter; return true;
    case GLFW_KEY_TAB: *out = Key::Tab; return true;
    case GLFW_KEY_BACKSPACE: *out = Key::Backspace; return true;
    case GLFW_KEY_UP: *out = Key::Up; return true;
    case GLFW_KEY_DOWN: *out = Key::Down; return true;
    case GLFW_KEY_LEFT: *out = Key::Left; return true;
    case GLFW_KEY_RIGHT: *out = Key::Right; return true;
    case GLFW_KEY_LSHIFT: *out = Key::LeftShift; return true;
    case GLFW_KEY_RSHIFT: *out = Key::RightShift; return true;
    case GLFW_KEY_LCTRL: *out = Key::LeftControl; return true;
    case GLFW_KEY_RCTRL: *out = Key::RightControl; return true;
    case GLFW_KEY_LALT: *out = Key::LeftAlt; return true;
    case GLFW_KEY_RALT: *out = Key::RightAlt; return true;
    case GLFW_KEY_PAGEUP: *out = Key::PageUp; return true;
    case GLFW_KEY_PAGEDOWN: *out = Key::PageDown; return true;
    case GLFW_KEY_KP_SUBTRACT: *out = Key::KeypadSubtract; return true;
    case GLFW_KEY_KP_ADD: *out = Key::KeypadAdd; return true;
    default: break;
  }
  // Function keys are mapped by offset, which needs F1 to F12 contiguous in both the 2.x codes and
  // Key. For example, GLFW_KEY_F3 gives Key::F1 plus 2.
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) {
    *out = static_cast<Key>(static_cast<int>(Key::F1) + (key - GLFW_KEY_F1));
    return true;
  }
  return false;
}

// Off-screen drawing (Platform_UseOffscreen): the frames' clock.
bool offscreenMode = false;
// Seconds that each off-screen glfwSwapBuffers adds to the clock.
double offscreenFrameSeconds = 0;
// glfwGetTime's off-screen value starts at 1 and moves only with swaps, so time follows the frames
// drawn rather than the wall clock.
double offscreenClock = 1;

}  // namespace

// glfwInit, glfwOpenWindow and the input calls all test offscreenMode when called, so this must
// come before glfwInit. Nothing here turns the mode off again.
void Platform_UseOffscreen(double frameSeconds) {
  offscreenMode = true;
  offscreenFrameSeconds = frameSeconds;
}

bool Platform_Offscreen() { return offscreenMode; }

int glfwInit() {
  if (offscreenMode) {
    initialised = true;
    return 1;
  }
  // The resize hook is set before init, so sizes the bridge gathers while polling reach the 2.x
  // callback.
  glfw3bridge::onResize = deliverSize;
  initialised = Platform_TryDisplayCall("cannot initialise the window library", glfw3bridge::init,
                                        glfw3bridge::lastError);
  return initialised ? 1 : 0;
}

void glfwTerminate() {
  sizeCallback = nullptr;
  initialised = false;
  if (offscreenMode) {
    offscreen::close();
    return;
  }
  glfw3bridge::terminate();
}

int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits,
                   int alphabits, int depthbits, int stencilbits, int mode) {
  // glfwInit has already said why nothing can open.
  if (!initialised) return 0;
  if (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN) return 0;
  // 2.x derived a missing side from the other one at 4:3.
  if (width == 0 && height == 0) {
    width = 640;
    height = 480;
  } else if (width == 0) {
    // A height of 600 gives a width of 800, and on the next branch a width of 800 gives a height
    // of 600.
    width = height * 4 / 3;
  } else if (height == 0) {
    height = width * 3 / 4;
  }
  // Negative sides, or sides past GLFW_MAX_WINDOW_SIDE, fail here before reaching either back end.
  if (width <= 0 || height <= 0 || width > GLFW_MAX_WINDOW_SIDE || height > GLFW_MAX_WINDOW_SIDE)
    return 0;
  // 2.x took 0 bits as "the default"; 3.x takes it literally.
  const int red = redbits > 0 ? redbits : 8;
  const int green = greenbits > 0 ? greenbits : 8;
  const int blue = bluebits > 0 ? bluebits : 8;
  // The scene depth-tests, so a depth buffer is always asked for.
  const int depth = depthbits > 24 ? depthbits : 24;
  const int stencil = stencilbits > 0 ? stencilbits : 0;
  const int alpha = alphabits > 0 ? alphabits : 0;
  if (offscreenMode) {
    std::string error;
    // Off-screen, only the width and height are passed on, not the bit depths.
    return Platform_TryDisplayCall(
               "cannot draw off-screen", [&] { return offscreen::open(width, height, &error); },
               [&] { return error; })
               ? 1
               : 0;
  }
  const bool fullscreen = mode == GLFW_FULLSCREEN;
  const bool opened = Platform_TryDisplayCall(
      "cannot open the window",
      [&] {
        return glfw3bridge::openWindow(width, height, red, green, blue, alpha, depth, stencil,
                                       fullscreen, "GLFW Window");
      },
      glfw3bridge::lastError);
  return opened ? 1 : 0;
}

int glfwGetWindowParam(int param) {
  // Off-screen, OPENED and ACTIVE both follow whether the off-screen target is open, and every
  // other param reads 0.
  if (offscreenMode) return (param == GLFW_OPENED || param == GLFW_ACTIVE) && offscreen::isOpen();
  switch (param) {
    case GLFW_OPENED:
      // A window the user asked to close reports as not opened, so a 2.x loop testing GLFW_OPENED
      // ends.
      return glfw3bridge::windowOpen() && !glfw3bridge::windowShouldClose() ? 1 : 0;
    case GLFW_ACTIVE:
      return glfw3bridge::windowActive() ? 1 : 0;
    default:
      return 0;
  }
}

void glfwSetWindowTitle(const char* title) {
  if (!offscreenMode) glfw3bridge::setTitle(title);
}

void glfwSetWindowSizeCallback(GLFWwindowsizefun callback) {
  sizeCallback = callback;
  // With a window already open, a newly set callback is called at once with the current size.
  if (offscreenMode || !callback || !glfw3bridge::windowOpen()) return;
  int width, height;
  glfw3bridge::windowSize(&width, &height);
  deliverSize(width, height);
}

void glfwSwapBuffers() {
  if (offscreenMode) {
    // Each off-screen frame adds exactly frameSeconds. With 0.5, the clock reads 1, 1.5, 2 and so
    // on.
    offscreenClock += offscreenFrameSeconds;
    return;
  }
  // Events are processed here, once per frame, which is when the bridge updates key states and
  // scrolling and delivers a pending resize.
  glfw3bridge::swapBuffers();
  if (!inSizeCallback) glfw3bridge::pollEvents();
}

double glfwGetTime() { return offscreenMode ? offscreenClock : glfw3bridge::time(); }

int glfwGetKey(int key) { return Platform_GateKey(key, Platform_RawKey(key)); }

int Platform_RawKey(int key) {
  if (offscreenMode) return GLFW_RELEASE;
  Key special;
  if (specialKey(key, &special)) return glfw3bridge::specialKeyDown(special) ? GLFW_PRESS : GLFW_RELEASE;
  // Other codes below GLFW_KEY_SPECIAL are looked up at the position Platform_KeyPosition finds
  // for them using the bridge's typedCharacter.
  if (key >= 0 && key < GLFW_KEY_SPECIAL) {
    const int position = Platform_KeyPosition(key, glfw3bridge::typedCharacter);
    return glfw3bridge::printableKeyDown(position) ? GLFW_PRESS : GLFW_RELEASE;
  }
  // Negative codes, and codes at or above GLFW_KEY_SPECIAL that are not mapped special keys, read
  // as released.
  return GLFW_RELEASE;
}

int glfwGetMouseButton(int button) {
  if (offscreenMode) return GLFW_RELEASE;
  return glfw3bridge::mouseButtonDown(button) ? GLFW_PRESS : GLFW_RELEASE;
}

std::vector<unsigned> Platform_TypedCharacters() {
  if (offscreenMode) return {};
  return glfw3bridge::takeTypedCharacters();
}

// Not tested for off-screen mode. Without a bridge window, setting does nothing and reading gives
// an empty string.
void Platform_SetClipboardText(const std::string& text) { glfw3bridge::setClipboard(text); }

std::string Platform_ClipboardText() { return glfw3bridge::clipboard(); }

void glfwGetMousePos(int* x, int* y) {
  if (offscreenMode) {
    // The centre, where the pointer never moves from.
    offscreen::size(x, y);
    *x /= 2;
    *y /= 2;
    return;
  }
  double fx, fy;
  // Flooring rather than truncating turns -0.5 into -1 instead of 0.
  glfw3bridge::cursorPos(&fx, &fy);
  *x = static_cast<int>(std::floor(fx));
  *y = static_cast<int>(std::floor(fy));
}

void glfwSetMousePos(int x, int y) {
  if (!offscreenMode) glfw3bridge::setCursorPos(x, y);
}

int glfwGetMouseWheel() {
  // The scrolling summed since the run began, floored: 2.7 reads as 2 and -0.3 as -1.
  return offscreenMode ? 0 : static_cast<int>(std::floor(glfw3bridge::wheel()));
}
