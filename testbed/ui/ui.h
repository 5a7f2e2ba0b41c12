// The testbed's windows on Dear ImGui: help, plots (with the step profile
// under the charts) and physics settings, and where each of them (and the
// ones still to come: the status overlay, the timeline) first appears.
//
// Everything here works on plain records: the caller feeds the frame's input
// as a UiInput, hands each window the values it shows, and carries out the
// actions the window returns (a change of the settings, a move through the
// history). Nothing here reads the scene or draws with OpenGL, so the
// windows run in tests on an ImGui context without a renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "geometry/vector.h"
#include "physics/step_profile.h"
#include "tuning/tuning.h"

// ---- Input and frames ---------------------------------------------------------

// One frame's input, as the platform layer reports it.
struct UiInput {
  float width = 0, height = 0;   // window, pixels
  double seconds = 1.0 / 60;     // since the last frame
  float mouseX = -1, mouseY = -1;  // pointer, window pixels
  bool mouseButtons[3] = {};       // left, right, middle
  float wheelNotches = 0;          // turned since the last frame, away from the user positive
  std::vector<unsigned> characters;  // typed since the last frame (Unicode)
  // Keys held now, by the program's key codes (platform.h): only those a
  // text field needs are looked at (arrows, Tab, Enter, Backspace, Escape,
  // Shift, Ctrl, Alt, and A, C, V, X, Y, Z for Ctrl's shortcuts).
  std::vector<int> keysHeld;
};

// Makes the ImGui context (once) with the style of the testbed: no ini file
// of ImGui's own (Ui_LoadPlaces / Ui_SavePlaces keep the places), and the
// text in fontFile at 15 pixels when that file can be read, else ImGui's own
// font. Builds the font atlas in memory: no GL call.
void Ui_CreateContext(const char* fontFile);
void Ui_DestroyContext();
bool Ui_HasContext();
// Feeds input to ImGui's io and starts a frame (ImGui::NewFrame).
void Ui_NewFrame(const UiInput& input);
// Ends the frame (ImGui::Render) without drawing it: the caller draws
// ImGui::GetDrawData() with a renderer, or not at all in tests.
void Ui_EndFrame();
// Whether the windows take the pointer or the keyboard this frame: the
// pointer is over one of them or dragging in one; a text field is being
// typed into.
bool Ui_WantsPointer();
bool Ui_WantsText();

// The windows' places and sizes, as ImGui's ini text, read before the first
// frame and written when they changed.
void Ui_LoadPlaces(const std::string& text);
std::string Ui_SavePlaces();
bool Ui_PlacesChanged();  // true once after a window moved, resized or collapsed

// ---- Where a window first appears -----------------------------------------------

// Overlay pixels, y downwards; right and bottom exclusive.
struct UiRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
bool UiRect_Overlap(const UiRect& a, const UiRect& b);

enum UiWindow : int {
  kStatusOverlay,
  kHelpWindow,
  kPlotsWindow,
  kSettingsWindow,
  kProfileWindow,
  // The step profile shows in the plots window now: the inspector first
  // appears in the place kept for it, so no other window's place changes.
  kInspectorWindow = kProfileWindow,
  kTimelineWindow,
  kUiWindowCount
};

// Where each window first appears in a window of this size with the debug
// panel at panel: clear of the panel (with a gap), inside the window, and
// clear of each other (windows sharing a region split it along its longer
// side). Status and help go left of the panel, plots and
// profile right of it, settings and timeline under it; a side too narrow
// for a window gives its room up to the other side or the strip under the
// panel. Nothing goes above the panel, which grows upwards with each ball.
UiRect Ui_FirstPlace(int window, float width, float height, const UiRect& panel);

// ---- Help (F1) ---------------------------------------------------------------------

struct UiKeyRow {
  std::string keys, action;
};
// A table of every key. open goes false when the window is closed.
void HelpWindow_Draw(bool* open, const std::vector<UiKeyRow>& rows, const UiRect& firstPlace);

// ---- Physics settings (F5) ------------------------------------------------------

struct SettingsWindowState {
  // The exact-value field of each setting, as typed; empty shows the value.
  std::string fields[Veruruve::Tuning::kSettingCount];
  std::string problem;  // why the last exact value was refused, "" when none
  // Where each setting's slider was drawn in the last frame, window pixels.
  UiRect sliders[Veruruve::Tuning::kSettingCount];
};

struct SettingsWindowActions {
  bool change = false;  // put next in force from the next step
  Veruruve::Tuning::Settings next;
  bool save = false;    // write "physics.txt" (as F6)
  bool reload = false;  // read "physics.txt" again
};

// One row per setting: a slider over its accepted range, a field for an
// exact value (read as --set reads it, on Enter), a reset button, and a "*"
// on the changed ones; the row selected (Tab) highlighted. Under the rows:
// reset all, save, reload. changesAllowed false (a replay playing) shows the
// settings without letting them change.
SettingsWindowActions SettingsWindow_Draw(bool* open, SettingsWindowState& state,
                                          const Veruruve::Tuning::Settings& settings,
                                          int selected, bool changesAllowed,
                                          const UiRect& firstPlace);

// ---- Plots (F4) --------------------------------------------------------------------

// What the plots show for one physics step.
struct PlotSample {
  double time = 0;  // seconds
  float ballSpeed = 0;     // units per step
  int contacts = 0;        // over every contact pass of the step
  float gravityTurn = 0;   // degrees between the ball's gravity and the previous step's
  float stepMilliseconds = 0;
};

// The largest value of plot (0..3) over samples, and its latest.
struct PlotFigures {
  float latest = 0, largest = 0;
  bool any = false;
};
constexpr int kPlotCount = 4;
const char* Plot_Label(int plot);
float Plot_Value(int plot, const PlotSample& sample);
PlotFigures Plot_Figures(int plot, const std::deque<PlotSample>& samples);
// The four plots over the samples' seconds, each with its label, latest and
// largest value; the charts share the window's height. With a profile, the
// step profile's section under them (see ProfileSection_Draw), and the
// charts leave it room. True when the section's Reset was clicked.
bool PlotsWindow_Draw(bool* open, const std::deque<PlotSample>& samples, double seconds,
                      const UiRect& firstPlace,
                      const Veruruve::Physics::StepProfileTotals* profile = nullptr);

// ---- Step profile (in the plots window) ----------------------------------------------

// A collapsible section "Step profile", open at first: the steps measured,
// a Reset button, and a table of every row of profileRows (the step, its
// phases, then the counts), each as now / average / largest with its unit;
// "-" before any step was measured. True when Reset was clicked.
bool ProfileSection_Draw(const Veruruve::Physics::StepProfileTotals& totals);
// The section's height in this frame's style, pixels: its header, and its
// table when it is open.
float ProfileSection_Height(const Veruruve::Physics::StepProfileTotals& totals);

// ---- Inspector (I, or a click on a body) -------------------------------------------

// A room a body reaches into.
struct InspectedRoom {
  std::uint32_t index = 0;  // into the world's rooms
  vec3f gravity;            // the room's own direction
};

// A contact of the body in the last step.
struct InspectedContact {
  // World units, as the step recorded the contact: a room's correction was
  // taken off the body; a pair's was added to its first ball.
  vec3f point, correction;
  bool withRoom = true;     // else with another body
  std::uint32_t other = 0;  // the room's or the other body's index
  int pass = 0;             // the step's contact pass that found it, from 0
};

enum class InspectedShape { Ball, Box };

// Every field of one body, as the state in view holds it.
struct InspectedBody {
  std::size_t index = 0;  // bodies are numbered in the order they joined; 0 is the ball
  InspectedShape shape = InspectedShape::Ball;
  vec3f position, velocity;              // units, units per step
  float orientation[4] = {0, 0, 0, 0};   // w, x, y, z
  vec3f angularVelocity, angularMomentum;
  vec3f force, torque;                   // the accumulators for the next step
  vec3f gravity;                         // blended direction
  float mass = 0;
  float size = 0;  // a ball's radius, a box's half-size
  std::vector<InspectedRoom> rooms;
  std::vector<InspectedContact> contacts;
};

struct InspectorRow {
  std::string field, value;
};
// The rows the inspector shows for a body: every number in "%.9g", which
// reads back as the same float (vectors as "x, y, z").
std::vector<InspectorRow> Inspector_Rows(const InspectedBody& body);
// The chamber-sim option that makes the body again where it is, moving as it
// moves: "--body X,Y,Z,VX,VY,VZ" ("--box ..." for a box); for the ball
// (body 0), "--start X,Y,Z --velocity VX,VY,VZ".
std::string Inspector_RemakeOption(const InspectedBody& body);
// "Body 3 (ball)": how the list names a body.
std::string Inspector_BodyName(std::size_t index, InspectedShape shape);

// Where the window drew its clickable parts in the last frame, window
// pixels (empty rectangles for those not drawn).
struct InspectorWindowState {
  std::vector<UiRect> bodyRows;  // each body's row in the list
  UiRect copyButton;
};

struct InspectorWindowActions {
  int select = -1;    // a body picked from the list, -1 when none
  bool copied = false;  // the remake option went to the clipboard
};

// The window: the list of bodies (the selected one highlighted), then for the
// selected body its rows, its rooms and its contacts, and a button that
// copies its remake option to ImGui's clipboard. body is null when nothing
// is selected or the selected body is not in the world at this step (a
// rewound state from before it joined). step is the state in view.
InspectorWindowActions InspectorWindow_Draw(bool* open, InspectorWindowState& state,
                                            const std::vector<std::string>& bodyNames,
                                            int selected, const InspectedBody* body,
                                            std::uint64_t step, const UiRect& firstPlace);
