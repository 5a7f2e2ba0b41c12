// The instrument keys, pause and single step, slow motion, and the one place
// where the scene takes a physics step.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/core.h"
#include "testbed/instruments/instruments.h"
#include "platform/platform.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::Volume;

InstrumentsState instruments;

void Instruments_Reset() {
  // The keys held now stay remembered, so a key held through a reset does
  // not act again.
  std::vector<int> keysDown = std::move(instruments.keysDown);
  instruments = InstrumentsState();
  instruments.keysDown = std::move(keysDown);
}

// True in the frame in which key goes down.
static bool pressed(int key, std::vector<int>& downNow) {
  if (glfwGetKey(key) != GLFW_PRESS) return false;
  downNow.push_back(key);
  const std::vector<int>& before = instruments.keysDown;
  return std::find(before.begin(), before.end(), key) == before.end();
}

void Instruments_Update(bool ballsFromFile, bool timelineShown, bool wheelToView) {
  std::vector<int> downNow;
  if (pressed('P', downNow)) Instruments_SetPaused(!instruments.paused);
  if (pressed('O', downNow) && instruments.paused) Instruments_RequestStep();
  if (pressed('[', downNow)) {
    // Halves the rate: out of the timeline's faster play first.
    if (instruments.fastMotion > 0)
      instruments.fastMotion -= 1;
    else if (instruments.slowMotion < kMaxSlowMotion)
      instruments.slowMotion += 1;
  }
  if (pressed(']', downNow) && instruments.slowMotion > 0) instruments.slowMotion -= 1;
  // A played-back session takes its balls and boxes from its file. B with
  // either Shift held shoots a box instead of a ball.
  if (pressed('B', downNow) && !ballsFromFile) {
    const bool box =
        glfwGetKey(GLFW_KEY_LSHIFT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RSHIFT) == GLFW_PRESS;
    if (box && Instruments_ShotBoxCount() >= kMaxShotBoxes)
      instruments.boxLimitNoticeUntil = core.frameTimer.total + kBallLimitNoticeSeconds;
    else if (box)
      Instruments_ShootBoxFromCamera();
    else if (Instruments_ShotBallCount() >= kMaxShotBalls)
      instruments.ballLimitNoticeUntil = core.frameTimer.total + kBallLimitNoticeSeconds;
    else
      Instruments_ShootFromCamera();
  }
  // K builds a column of five boxes in front of the view, Shift+K a
  // pyramid of three rows; past the box limit the limit's notice shows.
  if (pressed('K', downNow) && !ballsFromFile) {
    const bool shift =
        glfwGetKey(GLFW_KEY_LSHIFT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RSHIFT) == GLFW_PRESS;
    const int boxes = shift ? 6 : 5;
    if (Instruments_ShotBoxCount() + boxes > kMaxShotBoxes)
      instruments.boxLimitNoticeUntil = core.frameTimer.total + kBallLimitNoticeSeconds;
    else
      Instruments_BuildBoxScene(shift ? BoxScene::kPyramid : BoxScene::kColumn);
  }
  if (pressed(GLFW_KEY_F1, downNow)) instruments.help = !instruments.help;
  if (pressed(GLFW_KEY_F2, downNow)) {
    switch (instruments.rooms) {
      case RoomDrawing::Off: instruments.rooms = RoomDrawing::Rooms; break;
      case RoomDrawing::Rooms: instruments.rooms = RoomDrawing::RoomsAndBallRooms; break;
      case RoomDrawing::RoomsAndBallRooms: instruments.rooms = RoomDrawing::Off; break;
    }
  }
  if (pressed(GLFW_KEY_F3, downNow)) instruments.contacts = !instruments.contacts;
  if (pressed(GLFW_KEY_F4, downNow)) instruments.plots = !instruments.plots;
  if (pressed('L', downNow)) {
    instruments.timeline = !timelineShown;
    instruments.timelineClosed = timelineShown;
  }
  if (pressed(GLFW_KEY_F12, downNow)) instruments.screenshotRequested = true;
  Instruments_UpdateOutsideView(pressed(GLFW_KEY_F7, downNow), wheelToView);
  instruments.keysDown = std::move(downNow);
}

bool Instruments_Paused() { return instruments.paused; }

void Instruments_SetPaused(bool paused) {
  instruments.paused = paused;
  instruments.stepRequested = false;
}

void Instruments_RequestStep() {
  if (instruments.paused) instruments.stepRequested = true;
}

float Instruments_StepInterval() {
  // Powers of two times 0.016f are exact, so the normal rate adds exactly
  // 0.016f as it always has.
  return kBaseStepInterval * static_cast<float>(1 << instruments.slowMotion);
}

int Instruments_PlaySpeed() {
  return instruments.fastMotion > 0 ? instruments.fastMotion : -instruments.slowMotion;
}

void Instruments_SetPlaySpeed(int speed) {
  instruments.slowMotion = std::min(std::max(-speed, 0), kMaxSlowMotion);
  instruments.fastMotion = std::min(std::max(speed, 0), kMaxFastMotion);
}

int Instruments_StepsPerFrame() { return 1 << instruments.fastMotion; }

bool Instruments_StepDue() {
  if (instruments.paused) return instruments.stepRequested;
  return sandbox.nextStepTime < core.frameTimer.total;
}

// Angle between two directions in degrees; 0 when either is zero.
static float angleDegrees(const vec3f& a, const vec3f& b) {
  const float lengths = length(a) * length(b);
  if (!(lengths > 0)) return 0;
  const float cosine = std::max(-1.0f, std::min(1.0f, dot(a, b) / lengths));
  return static_cast<float>(std::acos(static_cast<double>(cosine)) * 180.0 / M_PI);
}

static void recordSample(const vec3f& gravityBefore, double milliseconds) {
  StepSample sample;
  sample.time = core.frameTimer.total;
  if (const Volume* ball = Sandbox_Ball()) {
    sample.ballSpeed = length(ball->velocity);
    sample.gravityTurn = angleDegrees(gravityBefore, ball->gravity);
  }
  sample.contacts = static_cast<int>(sandbox.world.stepContacts.size());
  sample.stepMilliseconds = static_cast<float>(milliseconds);
  std::deque<StepSample>& samples = instruments.samples;
  // The frame timer restarts from 0 when the window is rebuilt: older
  // samples would lie in the future.
  if (!samples.empty() && samples.back().time > sample.time) samples.clear();
  samples.push_back(sample);
  while (samples.front().time < sample.time - kPlotSeconds) samples.pop_front();
}

void Instruments_ResetProfile() { instruments.profile = Veruruve::Physics::StepProfileTotals(); }

// A ball that has left the chamber or broken in this step: one console line
// and a notice on screen, once per ball and cause.
void Instruments_TakeStep() {
  const Volume* ball = Sandbox_Ball();
  const vec3f gravityBefore = ball ? ball->gravity : vec3f();
  const auto start = std::chrono::steady_clock::now();
  // Pointed at the record only for this step: no copy of the world (the
  // history, a replay's) ever holds it, and with the plots closed it is null.
  const bool measured = instruments.plots;
  sandbox.world.profile = measured ? &instruments.profileStep : nullptr;
  Veruruve::Physics::stepPhysics(sandbox.world);
  sandbox.world.profile = nullptr;
  const auto end = std::chrono::steady_clock::now();
  if (measured) Veruruve::Physics::addStep(instruments.profile, instruments.profileStep);
  instruments.stepRequested = false;
  sandbox.nextStepTime = static_cast<float>(core.frameTimer.total) + Instruments_StepInterval();
  recordSample(gravityBefore, std::chrono::duration<double, std::milli>(end - start).count());
}
