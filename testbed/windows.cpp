// The testbed's windows in the program: their input from the platform, the
// scene's records handed to them, their actions carried out.
#include "testbed/windows.h"

#include <imgui.h>
#include <sys/stat.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "core/core.h"
#include "geometry/read_file.h"
#include "platform/platform.h"
#include "sandbox/notices.h"
#include "sandbox/sandbox.h"
#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"
#include "testbed/live/live.h"
#include "testbed/timeline.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"
#include "testbed/ui/ui.h"

namespace {

// The keys a text field reads (see UiInput).
const int kFieldKeys[] = {GLFW_KEY_TAB,    GLFW_KEY_LEFT,  GLFW_KEY_RIGHT, GLFW_KEY_UP,
                          GLFW_KEY_DOWN,   GLFW_KEY_BACKSPACE, GLFW_KEY_ENTER, GLFW_KEY_ESC,
                          GLFW_KEY_LSHIFT, GLFW_KEY_RSHIFT, GLFW_KEY_LCTRL, GLFW_KEY_RCTRL,
                          GLFW_KEY_LALT,   GLFW_KEY_RALT,  'A', 'C', 'V', 'X', 'Y', 'Z'};

// Where the windows' report goes, for tests (see Ui_WindowsReport); not
// written unless this variable names a file.
constexpr const char* kReportVariable = "CHAMBER_TESTBED_REPORT";

struct WindowsState {
  bool started = false;        // the ImGui context exists: a window or a status line showed
  bool windowOpened = false;   // a window (not only the status) has been open: places are kept
  bool rendererReady = false;  // the OpenGL 2 renderer is set up in this GL context
  int lastWheel = 0;
  bool wheelKnown = false;
  bool rightHeldBefore = false;
  bool lookDragging = false;
  SettingsWindowState settings;
  TimelineWindowState timeline;
  float statusHeight = 0;  // the status overlay's height, pixels, as last drawn
  std::string lastReport;  // as last written
};

// Largest "testbed.ini" read, bytes.
constexpr std::size_t kMaxPlacesBytes = 16 << 10;

// Set for a film drawn off-screen: testbed.ini stays as it is.
bool keepPlacesFile = false;

WindowsState windows;

// ImGui's clipboard is the system's, through the platform layer.
void setClipboard(void*, const char* text) { Platform_SetClipboardText(text); }

const char* clipboard(void*) {
  static std::string text;  // ImGui reads it before the next call
  text = Platform_ClipboardText();
  return text.c_str();
}

void startImGui() {
  Ui_CreateContext("vera.ttf");
  ImGui::GetIO().SetClipboardTextFn = setClipboard;
  ImGui::GetIO().GetClipboardTextFn = clipboard;
  // Read without waiting (a named pipe in its place is refused), and only
  // up to kMaxPlacesBytes: ImGui's reader takes time growing with the square
  // of the windows named (16 KiB of the shortest sections, some 1,500
  // windows, take 1.7 ms of CPU, 64 KiB 24 ms: BENCHMARKS.md), and the
  // testbed's few windows take a few hundred bytes. Anything else is said once, and the
  // windows take their first places.
  std::string text;
  if (ReadFileBytes(kTestbedPlacesFile, &text, kMaxPlacesBytes))
    Ui_LoadPlaces(text);
  else if (errno != ENOENT)
    printf("%s not read: %s\n", kTestbedPlacesFile,
           errno == EFBIG ? "larger than 16 KiB" : FileErrorText(errno).c_str());
  windows.started = true;
}

void savePlaces() {
  if (keepPlacesFile) return;
  // Only a regular file is replaced (through a link, its target): a pipe,
  // a device or a directory standing there is left as it is.
  struct stat standing;
  if (stat(kTestbedPlacesFile, &standing) == 0 && !S_ISREG(standing.st_mode)) {
    printf("%s not written: %s\n", kTestbedPlacesFile,
           FileErrorText(S_ISDIR(standing.st_mode)    ? EISDIR
                         : S_ISFIFO(standing.st_mode) ? kErrorNamedPipe
                         : S_ISSOCK(standing.st_mode) ? kErrorSocket
                                                      : kErrorDevice)
               .c_str());
    return;
  }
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

// The debug panel as the windows keep clear of it.
UiRect panelRect() {
  const OverlayPanel& p = sandbox.panel;
  // The panel widens as its numbers take more digits: a window is placed
  // clear of it at its widest camera line, not only of its width now.
  const float widest =
      static_cast<float>(Font_TextWidth("Camera Position: vec3f<-0.000000, -0.000000, -0.000000>"));
  const float halfWidth = std::max(p.halfWidth, widest / 2 + 10);
  return {p.centreX - halfWidth, p.centreY - p.halfHeight, p.centreX + halfWidth,
          p.centreY + p.halfHeight};
}

// The notices at the bottom left (a file's fault at start-up, a body that
// left the chamber), as the scene prints them: a line each, 20 pixels
// apart, up from 10 pixels above the window's bottom. Empty when none.
UiRect noticesRect() {
  const std::vector<std::string>& lines = Notices_Lines();
  if (lines.empty()) return UiRect();
  float widest = 0;
  for (const std::string& line : lines)
    widest = std::max(widest, static_cast<float>(Font_TextWidth(line.c_str())));
  const float height = static_cast<float>(static_cast<unsigned>(core.height));
  return {10, height - 10 - 20 * static_cast<float>(lines.size()) - 6, 10 + widest, height};
}

UiRect place(int window) {
  UiRect first = Ui_FirstPlace(window, static_cast<float>(static_cast<unsigned>(core.width)),
                               static_cast<float>(static_cast<unsigned>(core.height)), panelRect(),
                               windows.statusHeight);
  // A window first appears above the notices, where that leaves it its
  // title bar and a few lines: they are not drawn under it.
  constexpr float kLeastHeight = 60;  // pixels
  const UiRect notices = noticesRect();
  if (UiRect_Overlap(first, notices) && notices.top - 6 - first.top >= kLeastHeight)
    first.bottom = notices.top - 6;
  return first;
}

// Everything the testbed has to say at the top left, in the order it always
// had: the instruments', the step line, the settings line, a file's fault.
std::vector<UiStatusLine> statusLines() {
  std::vector<UiStatusLine> lines;
  for (std::string& line : Instruments_StatusLines()) lines.push_back({std::move(line), false});
  for (std::string& line : Replay_StatusLines(Instruments_Paused()))
    lines.push_back({std::move(line), false});
  for (std::string& line : Tuning_StatusLines()) lines.push_back({std::move(line), false});
  for (std::string& line : Live_StatusLines()) lines.push_back({std::move(line), true});
  return lines;
}

// For tests: the windows of this frame and the panel they keep clear of,
// the bodies and the step in view (which a test waits on, rather than on a
// time that a busy machine may fill with fewer steps), written when they
// changed.
void writeReport(bool drawn) {
  const char* path = std::getenv(kReportVariable);
  if (!path || !*path) return;
  const UiRect panel = panelRect();
  char head[192];
  std::snprintf(head, sizeof head,
                "screen\t%u %u\npanel\t%.0f %.0f %.0f %.0f\nbodies\t%zu\nstep\t%llu\n",
                static_cast<unsigned>(core.width), static_cast<unsigned>(core.height), panel.left,
                panel.top, panel.right, panel.bottom, sandbox.world.objects.size(),
                static_cast<unsigned long long>(replay.history.current));
  std::string report = head;
  if (drawn) {
    report += Ui_WindowsReport();
    for (const UiStatusLine& line : statusLines()) report += "status\t" + line.text + "\n";
    // The setting the keys change, its value in force, and whether a text
    // field has the keyboard.
    if (tuningWindow.panel) {
      const int s = tuningWindow.selected;
      report += std::string("selected\t") + Veruruve::Tuning::settingInfo(s).name + "\t" +
                Veruruve::Tuning::formatValue(s, Veruruve::Tuning::settingValue(sandbox.world.settings, s)) +
                "\n";
    }
    report += std::string("typing\t") + (Ui_WantsText() ? "1" : "0") + "\n";
  }
  if (report == windows.lastReport) return;
  windows.lastReport = report;
  Core_ReplaceFile(path, report);
}

void drawSettings() {
  const SettingsWindowActions actions =
      SettingsWindow_Draw(&tuningWindow.panel, windows.settings, sandbox.world.settings,
                          tuningWindow.selected, !Replay_Playing(), place(kSettingsWindow));
  if (actions.change) Tuning_Apply(actions.next);
  if (actions.save) Tuning_SaveFile();
  if (actions.reload) Tuning_ReloadFile();
}

TimelineView timelineView() {
  const History& history = replay.history;
  TimelineView view;
  view.oldestKept = History_Oldest(history);
  view.current = history.current;
  view.running = Timeline_Running();
  view.speed = Instruments_PlaySpeed();
  // A replay's slider covers its steps: those not played yet can be
  // reached while it is played from its file.
  view.replay = replay.playing;
  view.first = replay.playing ? 0 : view.oldestKept;
  view.last = history.newest;
  if (Replay_Playing()) view.last = std::max(view.last, replay.playback.steps);
  view.replayEnd = replay.playback.steps;
  view.takenOver = replay.takenOver;
  view.takenOverAt = replay.takenOverAt;
  return view;
}

void drawTimeline() {
  bool open = true;
  const TimelineActions actions =
      TimelineWindow_Draw(&open, windows.timeline, timelineView(), place(kTimelineWindow));
  if (actions.seek) Timeline_Seek(actions.seekTo);
  if (actions.back) Timeline_StepBack();
  if (actions.forward) Timeline_StepForward();
  if (actions.playPause) Timeline_PlayPause();
  if (actions.speedChange) Instruments_SetPlaySpeed(actions.speed);
  if (!open) Timeline_Toggle();
}

std::deque<PlotSample> plotSamples() {
  std::deque<PlotSample> samples;
  for (const StepSample& s : instruments.samples)
    samples.push_back({s.time, s.ballSpeed, s.contacts, s.gravityTurn, s.stepMilliseconds});
  return samples;
}

}  // namespace

bool TestbedWindows_AnyOpen() {
  return instruments.help || instruments.plots || tuningWindow.panel ||
         Timeline_Shown() || inspector.open;
}

bool TestbedWindows_PointerOnWindow() { return windows.started && Ui_WantsPointer(); }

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
  const std::vector<UiStatusLine> status = statusLines();
  if (!TestbedWindows_AnyOpen() && status.empty()) {
    Platform_TakeKeyboard(false);
    writeReport(false);
    return;
  }
  if (!windows.started) startImGui();
  if (TestbedWindows_AnyOpen()) windows.windowOpened = true;
  if (!windows.rendererReady) {
    ImGui_ImplOpenGL2_Init();
    windows.rendererReady = true;
  }
  // Makes the font's texture in the first frame of this GL context, before
  // the frame's text is laid out with it: a frame laid out before has its
  // letters drawn as blank boxes.
  ImGui_ImplOpenGL2_NewFrame();
  Ui_NewFrame(frameInput());
  Ui_SetPanel(panelRect(), noticesRect());
  // Measured first: the windows that first appear this frame go under it.
  windows.statusHeight = 0;
  if (!status.empty()) {
    const UiRect slot = place(kStatusOverlay);
    windows.statusHeight = StatusOverlay_Height(status, slot.right - slot.left);
  }
  if (instruments.help) HelpWindow_Draw(&instruments.help, HelpWindow_Rows(), place(kHelpWindow));
  if (instruments.plots &&
      PlotsWindow_Draw(&instruments.plots, plotSamples(), kPlotSeconds, place(kPlotsWindow),
                       &instruments.profile))
    Instruments_ResetProfile();
  if (tuningWindow.panel) drawSettings();
  if (Timeline_Shown()) drawTimeline();
  StatusOverlay_Draw(status, place(kStatusOverlay));
  // The inspector shows the state in view: the newest, or a rewound one.
  if (inspector.open)
    Inspector_DrawWindow(place(kInspectorWindow), replay.history.current);
  Ui_EndFrame();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  Platform_TakeKeyboard(Ui_WantsText());
  if (Ui_PlacesChanged() && windows.windowOpened) savePlaces();
  writeReport(true);
}

void TestbedWindows_ContextEnding() {
  if (!windows.rendererReady) return;
  ImGui_ImplOpenGL2_Shutdown();
  windows.rendererReady = false;
}

void TestbedWindows_KeepPlacesFile() { keepPlacesFile = true; }

void TestbedWindows_Shutdown() {
  if (!windows.started) return;
  // A window was opened: its place is kept, moved in the last moments or
  // not. The status overlay alone keeps no place and writes no file.
  if (windows.windowOpened) savePlaces();
  TestbedWindows_ContextEnding();
  Ui_DestroyContext();
  windows = WindowsState();
  Platform_ResetKeyboard();
}
