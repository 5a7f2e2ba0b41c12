/*
 * Implements the window-library calls against the global scripted FakePlatform: each call reads
 * fields a test has set (clock, keys, pointer, screen size) and records what was asked (open
 * calls, swaps, terminates, title). glfwInit and glfwOpenWindow hand their work to
 * Platform_TryDisplayCall as an attempt that counts each try and fails while its scripted failure
 * count lasts. The window state that glfwOpenWindow sets governs what glfwGetWindowParam,
 * glfwSetWindowTitle and the size callback see, and glfwTerminate clears it.
 */
#include "tests/support/fake_platform.h"

FakePlatform fake;

void Fake_Reset() {
  // Assigning a fresh FakePlatform also drops onSwap, the layout and every recorded call, so
  // nothing leaks from one test into the next.
  fake = FakePlatform();
  Platform_ResetKeyboard();
}

namespace {

// One attempt of the library: fails while failures remain.
bool attempt(int& failures, int& attempts) {
  attempts += 1;
  // With initFailures 2, the first two attempts return false and the third true, leaving the count
  // at 0 and attempts at 3.
  if (failures > 0) {
    failures -= 1;
    return false;
  }
  return true;
}

std::string lastError() { return fake.errorText; }

}  // namespace

int glfwInit() {
  fake.initialised = Platform_TryDisplayCall(
      "cannot initialise the window library",
      [] { return attempt(fake.initFailures, fake.initAttempts); }, lastError);
  return fake.initialised ? 1 : 0;
}

void glfwTerminate() {
  fake.terminates += 1;
  fake.initialised = false;
  fake.windowOpen = false;
  fake.userClosed = false;
  fake.sizeCallback = nullptr;
}

int glfwOpenWindow(int width, int height, int red, int green, int blue, int alpha, int depth,
                   int stencil, int mode) {
  // The call is recorded before any check, so a test sees the open calls that fail as well.
  fake.opens.push_back({width, height, red, green, blue, alpha, depth, stencil, mode});
  // These refusals return before attempt runs, so the open attempt and failure counts stay
  // unchanged.
  if (!fake.initialised || fake.openFails || (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN))
    return 0;
  if (!Platform_TryDisplayCall(
          "cannot open the window", [] { return attempt(fake.openFailures, fake.openAttempts); },
          lastError))
    return 0;
  fake.windowOpen = true;
  // With a 1024x768 screen, a full-screen request for 640x480 opens at 1024x768; a windowed
  // request always gets the size it asked for.
  const bool screenSize = mode == GLFW_FULLSCREEN && fake.screenWidth > 0;
  fake.windowWidth = screenSize ? fake.screenWidth : width;
  fake.windowHeight = screenSize ? fake.screenHeight : height;
  return 1;
}

int glfwGetWindowParam(int param) {
  // A user close turns OPENED to 0 while windowOpen stays true.
  if (param == GLFW_OPENED) return fake.windowOpen && !fake.userClosed ? 1 : 0;
  if (param == GLFW_ACTIVE) return fake.windowOpen && fake.active ? 1 : 0;
  return 0;
}

void glfwSetWindowTitle(const char* title) {
  if (fake.windowOpen) fake.title = title;
}

void glfwSetWindowSizeCallback(GLFWwindowsizefun callback) {
  fake.sizeCallback = callback;
  // A callback set on an open window is called at once with the current size.
  if (callback && fake.windowOpen) callback(fake.windowWidth, fake.windowHeight);
}

void glfwSwapBuffers() {
  fake.swaps += 1;
  if (fake.onSwap) fake.onSwap(fake.swaps);
}

double glfwGetTime() {
  // The time is returned before it advances: with timePerRead 0.01, two reads give 0 and then
  // 0.01.
  const double now = fake.time;
  fake.time += fake.timePerRead;
  return now;
}

static int typedAt(int position) {
  const auto remapped = fake.layout.find(position);
  return remapped == fake.layout.end() ? position : remapped->second;
}

int glfwGetKey(int key) { return Platform_GateKey(key, Platform_RawKey(key)); }

int Platform_RawKey(int key) {
  // As the real layer does: a printable code means the key that types it.
  if (key >= 0 && key < GLFW_KEY_SPECIAL) key = Platform_KeyPosition(key, typedAt);
  return fake.keysDown.count(key) ? GLFW_PRESS : GLFW_RELEASE;
}

int glfwGetMouseButton(int button) {
  return fake.mouseButtonsDown.count(button) ? GLFW_PRESS : GLFW_RELEASE;
}

void Platform_SetClipboardText(const std::string& text) { fake.clipboard = text; }

std::string Platform_ClipboardText() { return fake.clipboard; }

std::vector<unsigned> Platform_TypedCharacters() {
  std::vector<unsigned> taken;
  // Swapping empties fake.typed, so each queued character is handed out only once.
  taken.swap(fake.typed);
  return taken;
}

void glfwGetMousePos(int* x, int* y) {
  *x = fake.mouseX;
  *y = fake.mouseY;
}

int glfwGetMouseWheel() { return fake.mouseWheel; }

void glfwSetMousePos(int x, int y) {
  fake.mouseX = x;
  fake.mouseY = y;
}

void Fake_Resize(int width, int height) {
  fake.windowWidth = width;
  fake.windowHeight = height;
  if (fake.sizeCallback) fake.sizeCallback(width, height);
}

// Films drawn off-screen are the real platform's business; the scripted
// one only remembers that one was asked for.
static bool offscreenAsked = false;
void Platform_UseOffscreen(double) { offscreenAsked = true; }
bool Platform_Offscreen() { return offscreenAsked; }
