// The testbed's windows in the program: their input from the platform, the
// scene's records handed to them, their actions carried out.
#include "testbed/windows.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "launch/key_table.h"
#include "platform/platform.h"
#include "sandbox/sandbox.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"
#include "testbed/ui/ui.h"

namespace {

// The keys a text field reads (see UiInput).
const int kFieldKeys[] = {GLFW_KEY_TAB,    GLFW_KEY_LEFT,  GLFW_KEY_RIGHT, GLFW_KEY_UP,
                          GLFW_KEY_DOWN,   GLFW_KEY_BACKSPACE, GLFW_KEY_ENTER, GLFW_KEY_ESC,
                          GLFW_KEY_LSHIFT, GLFW_KEY_RSHIFT, GLFW_KEY_LCTRL, GLFW_KEY_RCTRL,
                          GLFW_KEY_LALT,   GLFW_KEY_RALT,  'A', 'C', 'V', 'X', 'Y', 'Z'};

struct WindowsState {
  bool started = false;        // the ImGui context exists: a window has been opened
  bool rendererReady = false;  // the OpenGL 2 renderer is set up in this GL context
  int lastWheel = 0;
  bool wheelKnown = false;
  bool rightHeldBefore = false;
  bool lookDragging = false;
  SettingsWindowState settings;
};

// Set for a film drawn off-screen: testbed.ini stays as it is.
bool keepPlacesFile = false;

WindowsState windows;

std::vector<UiKeyRow> keyRows() {
  std::vector<UiKeyRow> rows;
  for (const KeyRow& row : KeyTable_Rows())
    rows.push_back({KeyTable_KeycapName(row.keys), row.action});
  return rows;
}

void startImGui() {
  Ui_CreateContext("vera.ttf");
  std::ifstream file(kTestbedPlacesFile, std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    Ui_LoadPlaces(text.str());
  }
  windows.started = true;
}

void savePlaces() {
  if (keepPlacesFile) return;
  const std::string text = Ui_SavePlaces();
  if (!Core_ReplaceFile(kTestbedPlacesFile, text))
    printf("%s not written: %s\n", kTestbedPlacesFile, std::strerror(errno));
}

UiInput frameInput() {
  UiInput input;
  input.width = static_cast<float>(static_cast<unsigned>(core.width));
  input.height = static_cast<float>(static_cast<unsigned>(core.height));
  input.seconds = core.frameTimer.delta;
  int x = 0, y = 0;
  glfwGetMousePos(&x, &y);
  input.mouseX = static_cast<float>(x);
  input.mouseY = static_cast<float>(y);
  input.mouseButtons[0] = glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
  input.mouseButtons[1] = glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS;
  input.mouseButtons[2] = glfwGetMouseButton(GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS;
  const int wheel = glfwGetMouseWheel();
  if (windows.wheelKnown) input.wheelNotches = static_cast<float>(wheel - windows.lastWheel);
  windows.lastWheel = wheel;
  windows.wheelKnown = true;
  input.characters = Platform_TypedCharacters();
  for (int key : kFieldKeys)
    if (Platform_RawKey(key) == GLFW_PRESS) input.keysHeld.push_back(key);
  return input;
}

UiRect place(int window) {
  const OverlayPanel& p = sandbox.panel;
  // The panel widens as its numbers take more digits: a window is placed
  // clear of it at its widest camera line, not only of its width now.
  const float widest =
      static_cast<float>(Font_TextWidth("Camera Position: vec3f<-0.000000, -0.000000, -0.000000>"));
  const float halfWidth = std::max(p.halfWidth, widest / 2 + 10);
  const UiRect panel{p.centreX - halfWidth, p.centreY - p.halfHeight, p.centreX + halfWidth,
                     p.centreY + p.halfHeight};
  return Ui_FirstPlace(window, static_cast<float>(static_cast<unsigned>(core.width)),
                       static_cast<float>(static_cast<unsigned>(core.height)), panel);
}

void drawSettings() {
  const SettingsWindowActions actions =
      SettingsWindow_Draw(&tuningWindow.panel, windows.settings, sandbox.world.settings,
                          tuningWindow.selected, !Replay_Playing(), place(kSettingsWindow));
  if (actions.change) Tuning_Apply(actions.next);
  if (actions.save) Tuning_SaveFile();
  if (actions.reload) Tuning_ReloadFile();
}

std::deque<PlotSample> plotSamples() {
  std::deque<PlotSample> samples;
  for (const StepSample& s : instruments.samples)
    samples.push_back({s.time, s.ballSpeed, s.contacts, s.gravityTurn, s.stepMilliseconds});
  return samples;
}

}  // namespace

bool TestbedWindows_AnyOpen() { return instruments.help || instruments.plots || tuningWindow.panel; }

bool TestbedWindows_LookDragging() {
  const bool held = glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS;
  const bool turn = held && windows.lookDragging;
  if (held && !windows.rightHeldBefore) windows.lookDragging = !(windows.started && Ui_WantsPointer());
  if (!held) windows.lookDragging = false;
  windows.rightHeldBefore = held;
  return turn;
}

void TestbedWindows_Draw() {
  // Typed characters belong to the frame they were typed in.
  if (!windows.started) Platform_TypedCharacters();
  if (!TestbedWindows_AnyOpen()) {
    Platform_TakeKeyboard(false);
    return;
  }
  if (!windows.started) startImGui();
  Ui_NewFrame(frameInput());
  if (instruments.help) HelpWindow_Draw(&instruments.help, keyRows(), place(kHelpWindow));
  if (instruments.plots &&
      PlotsWindow_Draw(&instruments.plots, plotSamples(), kPlotSeconds, place(kPlotsWindow),
                       &instruments.profile))
    Instruments_ResetProfile();
  if (tuningWindow.panel) drawSettings();
  Ui_EndFrame();
  if (!windows.rendererReady) {
    ImGui_ImplOpenGL2_Init();
    windows.rendererReady = true;
  }
  // Makes the font's texture in the first frame of this GL context.
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  Platform_TakeKeyboard(Ui_WantsText());
  if (Ui_PlacesChanged()) savePlaces();
}

void TestbedWindows_ContextEnding() {
  if (!windows.rendererReady) return;
  ImGui_ImplOpenGL2_Shutdown();
  windows.rendererReady = false;
}

void TestbedWindows_KeepPlacesFile() { keepPlacesFile = true; }

void TestbedWindows_Shutdown() {
  if (!windows.started) return;
  // A window was opened: its place is kept, moved in the last moments or not.
  savePlaces();
  TestbedWindows_ContextEnding();
  Ui_DestroyContext();
  windows = WindowsState();
  Platform_ResetKeyboard();
}
