// Testbed instruments: pause and single step, slow motion, shot balls, room
// and contact drawings, plots, help and screenshots.
//
// The scene's calls into the testbed (testbed/testbed.h) reach this module as
// a few calls (Instruments_Update before the camera, Instruments_TakeStep for
// every physics step, the two drawing calls in its render). With none of the
// instrument keys pressed, none of them draws anything or changes a step: the
// chamber runs as it always has.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "geometry/vector.h"
#include "physics/physics.h"

// Most balls B shoots; further presses do nothing.
constexpr int kMaxShotBalls = 64;
// Most boxes Shift+B shoots, besides the balls.
constexpr int kMaxShotBoxes = 64;
// How long the line saying that B shoots no more balls stays, seconds.
constexpr double kBallLimitNoticeSeconds = 3.0;
// Speed of a shot ball along the view, in units per physics step (about
// 1.25 units per second at the normal step rate).
constexpr float kShotSpeed = 0.02f;
// Distance in front of the eye at which a shot ball starts: clear of the
// ball the camera rides on (both have radius 0.02).
constexpr float kShotStartDistance = 0.05f;
// The normal (and shortest) time between two physics steps, seconds.
constexpr float kBaseStepInterval = 0.016f;
// Slow motion halves the step rate up to this many times (16 ms to 1024 ms).
constexpr int kMaxSlowMotion = 6;
// The timeline's fastest play takes 2^kMaxFastMotion steps in each stepping
// frame (4x the normal rate).
constexpr int kMaxFastMotion = 2;
// The view from outside (F7): the eye's distance from the ball's centre at
// first and its limits, in units; PageUp and PageDown change it by this rate
// (e-fold per second), each wheel notch by this factor.
constexpr float kOutsideStartDistance = 0.25f;
constexpr float kOutsideMinDistance = 0.05f;
constexpr float kOutsideMaxDistance = 20.0f;
constexpr float kOutsideZoomRate = 1.5f;
constexpr float kOutsideWheelStep = 1.2f;
// The plots cover this many seconds of steps.
constexpr double kPlotSeconds = 10.0;

enum class RoomDrawing { Off, Rooms, RoomsAndBallRooms };

// What the plots show for one physics step.
struct StepSample {
  double time = 0;           // frameTimer.total at the step, seconds
  float ballSpeed = 0;       // units per step
  int contacts = 0;          // over every contact pass of the step
  float gravityTurn = 0;     // degrees between the ball's gravity and the previous step's
  float stepMilliseconds = 0;
};

struct InstrumentsState {
  bool paused = false;
  bool stepRequested = false;  // O while paused: one step in this frame
  int slowMotion = 0;          // the step interval is 16 ms x 2^slowMotion
  // The timeline's play faster than normal: 2^fastMotion steps in each
  // stepping frame, at the normal interval. Never both above 0.
  int fastMotion = 0;
  RoomDrawing rooms = RoomDrawing::Off;
  bool contacts = false;
  bool plots = false;
  bool help = false;
  // L: the timeline shows. It also shows by itself while paused or in a
  // replay when another testbed window is open, unless it was closed there.
  bool timeline = false;
  bool timelineClosed = false;
  bool outsideView = false;                        // F7
  float outsideDistance = kOutsideStartDistance;   // units from the ball's centre
  int lastWheel = 0;                               // the wheel's position last frame
  bool wheelKnown = false;                         // lastWheel has been read
  // Until this frameTimer.total (seconds) a status line says that B shot no
  // ball because kMaxShotBalls are out.
  double ballLimitNoticeUntil = -1;
  // The same for Shift+B and kMaxShotBoxes.
  double boxLimitNoticeUntil = -1;
  bool screenshotRequested = false;  // F12: saved at the end of this frame's render
  std::deque<StepSample> samples;    // the last kPlotSeconds of steps, oldest first
  // The step profile, measured only while the plots window is open: the
  // world's profile points at profileStep for the length of each step, and
  // each step measured is added to profile. Kept across a pause; a start-up
  // of the scene (F11) clears it with everything else, a reload of the
  // chamber through Instruments_ResetProfile.
  Veruruve::Physics::StepProfile profileStep;
  Veruruve::Physics::StepProfileTotals profile;
  // Which balls have reached into a room and been told of as gone: a ball
  // that leaves the chamber or breaks is told once, as a notice.
  Veruruve::Physics::BreakageWatch breakage;
  // Key states seen by the previous update; an instrument acts when its key
  // goes down, not for as long as it is held.
  std::vector<int> keysDown;
};

extern InstrumentsState instruments;

// Back to every instrument off, the physics running at the normal rate; the
// testbed calls it at every start-up of the scene (so a reset clears them
// too).
void Instruments_Reset();
// Per frame, before the camera update: reads the instrument keys.
// ballsFromFile: a played-back session takes its balls from its file, and B
// shoots none. timelineShown: whether the timeline shows now, which L
// turns the other way. wheelToView: whether the wheel's turns of this frame
// are the view from outside's (see Instruments_UpdateOutsideView).
void Instruments_Update(bool ballsFromFile, bool timelineShown, bool wheelToView = true);

// Pause and step. Paused, no step is taken and no push is applied, except
// for one step per Instruments_RequestStep.
bool Instruments_Paused();
void Instruments_SetPaused(bool paused);
void Instruments_RequestStep();
// Minimum time between two steps now, seconds: 0.016 x 2^slowMotion.
float Instruments_StepInterval();
// The play speed as a power of two of the normal step rate: -slowMotion, or
// fastMotion; Instruments_SetPlaySpeed sets the one and clears the other.
int Instruments_PlaySpeed();
void Instruments_SetPlaySpeed(int speed);
// Steps taken in each stepping frame: 1, or more when playing faster.
int Instruments_StepsPerFrame();
// Whether a physics step runs in this frame: the camera's pushes and the
// scene's step both ask this, so they always coincide.
bool Instruments_StepDue();
// The step profile starts again (a new chamber is in, or Reset was asked).
void Instruments_ResetProfile();
// Takes one physics step of the scene's world and schedules the next one
// (the session's record around it is the caller's). While the plots window is open
// the step is measured into instruments.profile; otherwise the world's
// profile stays null and no clock is read for it.
void Instruments_TakeStep();

// Appends a ball like the player's, at position with velocity (units per
// step), to the scene's world. Null, and nothing added, when there is no
// player ball yet or kMaxShotBalls are already shot.
Veruruve::Physics::Volume* Instruments_ShootBall(const vec3f& position, const vec3f& velocity);
// Shoots one ball from just in front of the camera along its view.
void Instruments_ShootFromCamera();
// Number of balls shot since the last start-up.
int Instruments_ShotBallCount();
// A box as chamber-sim's --box makes it (half-size the radius in force), at
// position with velocity; null, and nothing added, when there is no player
// ball yet or kMaxShotBoxes are already shot.
Veruruve::Physics::Volume* Instruments_ShootBox(const vec3f& position, const vec3f& velocity);
// Shoots one box as Instruments_ShootFromCamera shoots a ball.
void Instruments_ShootBoxFromCamera();
// The scenes K builds in front of the view (box_scenes.cpp).
enum class BoxScene { kColumn, kPyramid };
// Builds the scene of standing boxes; false, with nothing or only part of it
// built, when there is no player ball or the boxes would pass kMaxShotBoxes.
bool Instruments_BuildBoxScene(BoxScene scene);
// Number of boxes shot since the last start-up.
int Instruments_ShotBoxCount();
// The direction the camera looks along, in the world.
vec3f Instruments_ViewDirection();

// The view from outside. Per frame from Instruments_Update: F7 (when
// togglePressed) switches it, PageUp / PageDown and the wheel change the
// distance while it is on. wheelToView: false while the wheel is another's
// (a window under the pointer, a grab), whose turns then move nothing here.
void Instruments_UpdateOutsideView(bool togglePressed, bool wheelToView = true);
bool Instruments_OutsideView();
// First thing of the camera's view transform: moves the eye back from the
// ball along its line of sight while the view is outside; nothing otherwise.
void Instruments_ApplyOutsideView();

// The OpenGL context was rebuilt: forget what was kept in the old one.
// Makes no GL call.
void Instruments_ContextRebuilt();
// Drawing. In the 3D scene after the chamber (model-view holding the view):
// shot balls and boxes, rooms, contacts.
void Instruments_DrawScene();
// The status lines the instruments show: "PAUSED" while paused, the step
// rate while it is not the normal one, and for a while after B found no more
// balls to shoot, a line that says so. Empty when there is nothing to say.
std::vector<std::string> Instruments_StatusLines();
// At the end of the render: the screenshot, when F12 asked for one.
void Instruments_EndFrame();
