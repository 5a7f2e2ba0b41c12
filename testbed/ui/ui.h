// The testbed's windows on Dear ImGui: help, plots (with the step profile
// under the charts), physics settings and the status overlay, and where each
// of them (and the timeline, still to come) first appears.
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

// Every window shown in the frame just ended, one line each, for the tests
// that look at the windows in the running program: the fields, separated by
// tabs, are "window", its name, its rectangle (left top right bottom,
// pixels), its content's size, its inner size (within title and scroll
// bars), how far it scrolls (x y) and whether it is collapsed (1 or 0).
std::string Ui_WindowsReport();

// ---- Where a window first appears -----------------------------------------------

// Overlay pixels, y downwards; right and bottom exclusive.
struct UiRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
bool UiRect_Overlap(const UiRect& a, const UiRect& b);

// Per size of the program's window, the places the windows were left at
// there: kept in the places' text as "[Places][WxH]" sections. Made with
// the context; Ui_KeepPlaces notes the places at the size now (before the
// size changes, and in every Ui_SavePlaces).
void Ui_AddPlacesHandler();
void Ui_KeepPlaces();
// The debug panel as the windows keep clear of it, and the notices at the
// bottom left (empty when none), each frame before the windows are drawn.
void Ui_SetPanel(const UiRect& panel, const UiRect& notices = UiRect());
UiRect Ui_Panel();  // as last set; empty before
// Before a window's Begin: no narrower than its title and leastWidth
// (pixels: what its longest label needs) where its first place has that
// room, else than its first place; the first time it shows at a
// size, the place kept for that size, else where ImGui last had it when
// that lies inside the screen and off the panel, else firstPlace. Later,
// a window found on the panel (grown under it) or partly off the screen
// goes back to firstPlace once the left button is up. A places text
// without any size's places (hand-written, or older) is taken as it is at
// the first size, and stays.
void Ui_PlaceNextWindow(const char* name, const UiRect& firstPlace, float leastWidth = 0);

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

// The status overlay's text is wrapped to no fewer pixels than this (a few
// words), so the overlay, with ImGui's 8-pixel padding on either side, is
// never narrower than kStatusLeastWidth: all it needs of the left column.
constexpr float kStatusNarrowestText = 60;
constexpr float kStatusLeastWidth = kStatusNarrowestText + 2 * 8;

// Where each window first appears in a window of this size with the debug
// panel at panel: clear of the panel (with a gap), inside the window, and
// clear of each other (windows sharing a region split it along its longer
// side). Status and help go left of the panel, plots and
// profile right of it, settings and timeline under it; a side too narrow
// for a window gives its room up to the other side or the strip under the
// panel. Nothing goes above the panel, which grows upwards with each ball.
// The status overlay takes the top of the left column, statusHeight pixels
// of it (at least kStatusHeight), and the windows there go under it; it
// keeps that corner for any column at least kStatusLeastWidth wide, so a
// panel that widens by a few glyphs never moves it.
constexpr float kStatusHeight = 90;
UiRect Ui_FirstPlace(int window, float width, float height, const UiRect& panel,
                     float statusHeight = kStatusHeight);

// The inspector opened for a body that shows at body (window pixels): window
// as it is when it leaves body clear; else moved, its size kept, beside the
// body (right, left, under, over) inside the screen and off the panel; as
// it is when no side has the room.
UiRect Ui_PlaceBeside(const UiRect& window, const UiRect& body, const UiRect& panel,
                      float screenWidth, float screenHeight);

// ---- Status overlay ------------------------------------------------------------------

// One status line; a fault (a file that could not be used) shows in orange.
struct UiStatusLine {
  std::string text;
  bool fault = false;
};
// The overlay's window name, as the windows' report gives it.
constexpr const char* kStatusOverlayName = "Status";
// The lines at place's top-left corner, in a small frameless window over
// every other window that takes no input and keeps no place: each line
// wrapped at words to place's width (at least a few words), the window
// growing downwards until all of them show. Nothing when lines is empty.
void StatusOverlay_Draw(const std::vector<UiStatusLine>& lines, const UiRect& place);
// One printed row of the overlay: a status line, or one of its continuations
// (indented by kStatusContinuationIndent pixels).
struct UiStatusRow {
  std::string text;
  bool continuation = false;
  bool fault = false;
};
constexpr float kStatusContinuationIndent = 10;
// The rows lines are printed in with width pixels for the text: each line
// broken at blanks only, never inside a word or a number; a word wider than
// the room alone on its row (where ImGui breaks it further).
std::vector<UiStatusRow> StatusOverlay_Rows(const std::vector<UiStatusLine>& lines, float width);
// The overlay's height for lines drawn at place's width, pixels.
float StatusOverlay_Height(const std::vector<UiStatusLine>& lines, float width);

// ---- Help (F1) ---------------------------------------------------------------------

struct UiKeyRow {
  std::string keys, action;
};
// The rows of the one key table (the one --help prints), with each key
// written as a keycap shows it.
std::vector<UiKeyRow> HelpWindow_Rows();
// A table of every key. open goes false when the window is closed.
void HelpWindow_Draw(bool* open, const std::vector<UiKeyRow>& rows, const UiRect& firstPlace);

// ---- Physics settings (F5) ------------------------------------------------------

// What a setting's slider covers: the values tuned with (within the accepted
// range, holding the default; others are typed), logarithmic where they
// span decades, with the unit shown after the value and a one-line tooltip.
struct SettingSlider {
  double lowest, highest;
  bool logarithmic;
  const char* unit;
  const char* tip;
};
const SettingSlider& SettingSlider_Of(int setting);

struct SettingsWindowState {
  // The exact-value field of each setting, as typed; empty shows the value.
  // A field left without Enter goes back to showing the value.
  std::string fields[Veruruve::Tuning::kSettingCount];
  std::string problem;  // why the last exact value was refused, "" when none
  // Where each setting's slider was drawn in the last frame, window pixels.
  UiRect sliders[Veruruve::Tuning::kSettingCount];
  // The selected row the window last scrolled to (-1: none yet), so that a
  // newly selected row is brought into view once, and the user's own
  // scrolling is kept otherwise.
  int scrolledTo = -1;
  // A Ctrl+click on this setting's slider: its exact-value field takes the
  // keyboard in the next frame (-1: none).
  int fieldToEnter = -1;
};

struct SettingsWindowActions {
  bool change = false;  // put next in force from the next step
  Veruruve::Tuning::Settings next;
  bool save = false;    // write "physics.txt" (as F6)
  bool reload = false;  // read "physics.txt" again
};

// One row per setting: a slider over its SettingSlider range showing the
// value in force exactly (as --set would read it back) with its unit, a
// field for an exact value (read as --set reads it, on Enter; Ctrl+click on
// the slider enters it), a reset button, and a "*" on the changed ones; the
// row selected (Tab) highlighted and scrolled into view when it changes.
// Under the rows: reset all, save, reload. changesAllowed false (a replay
// playing) shows the settings without letting them change. No widget is
// entered by the keyboard: Tab and the settings keys are the program's.
SettingsWindowActions SettingsWindow_Draw(bool* open, SettingsWindowState& state,
                                          const Veruruve::Tuning::Settings& settings,
                                          int selected, bool changesAllowed,
                                          const UiRect& firstPlace);

// ---- Timeline ----------------------------------------------------------------------

// The timeline's play speeds, as powers of two of the normal step rate:
// -2 is 1/4x (slow motion's 64 ms per step), 2 is 4x (four steps per 16 ms).
constexpr int kSlowestPlaySpeed = -2;
constexpr int kFastestPlaySpeed = 2;
// "1/4x", "1x", "4x"; any power of two, for slow motion beyond the slider's.
std::string PlaySpeed_Label(int speed);

// What the timeline shows: the steps its slider covers and where the view is.
struct TimelineView {
  std::uint64_t first = 0, last = 0;  // the slider's ends, steps
  // The oldest state still kept: a replay longer than the history has
  // steps before it that can no longer be shown.
  std::uint64_t oldestKept = 0;
  std::uint64_t current = 0;  // the state in view
  bool running = false;       // the physics, or the play through the kept states, goes on
  int speed = 0;              // the play speed in force (see kSlowestPlaySpeed)
  bool replay = false;        // a replay file is played: its marks
  std::uint64_t replayEnd = 0;
  bool takenOver = false;
  std::uint64_t takenOverAt = 0;
};

struct TimelineWindowState {
  // Where the controls were drawn in the last frame, window pixels.
  UiRect slider, back, playPause, forward, speed;
  // Across the slider, pixels: the replay's end mark, the take-over mark,
  // and the end of the shaded part no longer kept; -1 when not drawn.
  float endMark = -1, takenOverMark = -1, goneUntil = -1;
};

struct TimelineActions {
  bool seek = false;  // show the state of step seekTo
  std::uint64_t seekTo = 0;
  bool back = false, forward = false;  // one step, as "," and "."
  bool playPause = false;
  bool speedChange = false;
  int speed = 0;
};

// A slider over the steps from first to last with the replay's marks (its
// end, where it was taken over) and the part no longer kept shaded; under
// it the buttons one step back, play / pause, one step forward, and the
// play speed.
TimelineActions TimelineWindow_Draw(bool* open, TimelineWindowState& state,
                                    const TimelineView& view, const UiRect& firstPlace);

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
// moves: "--body X,Y,Z,VX,VY,VZ" ("--box X,Y,Z,VX,VY,VZ,QW,QX,QY,QZ" for a
// box, turned as it is); for the ball
// (body 0), "--start X,Y,Z --velocity VX,VY,VZ".
std::string Inspector_RemakeOption(const InspectedBody& body);
// The rows the inspector shows text in with width pixels for each row (in
// the current font): broken only after a comma or at a blank, never inside
// a number; a piece wider than the room alone on its row.
std::vector<std::string> Inspector_WrapAtCommas(const std::string& text, float width);
// "Body 3 (ball)": how the list names a body.
std::string Inspector_BodyName(std::size_t index, InspectedShape shape);

// Where the window drew its clickable parts in the last frame, window
// pixels (empty rectangles for those not drawn).
struct InspectorWindowState {
  std::vector<UiRect> bodyRows;  // each body's row in the list
  UiRect copyButton;
  // The body just picked shows there (window pixels): the window moves off
  // it in the next frame (see Ui_PlaceBeside), once.
  bool keepClear = false;
  UiRect bodyOnScreen;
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
