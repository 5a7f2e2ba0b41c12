// Rewind and replay in the window: recording every step of the scene,
// stepping back and forth while paused, saving with F8, and playing a saved
// session back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "core/core.h"

#include "platform/platform.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::PhysicsWorld;
using Veruruve::Physics::Volume;

ReplayWindowState replay;

namespace {

// Steps moved by one press of "," or "." with Shift held.
constexpr std::int64_t kShiftSteps = 10;

// True in the frame in which key goes down.
bool pressed(int key, std::vector<int>& downNow) {
  if (glfwGetKey(key) != GLFW_PRESS) return false;
  downNow.push_back(key);
  for (int before : replay.keysDown)
    if (before == key) return false;
  return true;
}

bool shiftHeld() {
  return glfwGetKey(GLFW_KEY_LSHIFT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RSHIFT) == GLFW_PRESS;
}

// The step about to be taken.
std::uint64_t nextStep() { return replay.history.current + 1; }

// Adds what the file gives the world just before step: the bodies that
// join, and the pushes, the last thing before the step as in chamber-sim.
void feedFromFile(std::uint64_t step) {
  if (step > replay.playback.steps) return;
  // Steps come in order, except after a rewind: then the schedule starts
  // again from the file, past the bodies that are already in the world.
  std::vector<SimBody> joining;
  if (step != replay.scheduledStep + 1) {
    ReplaySchedule_Start(replay.schedule, replay.playback);
    if (step > 1) ReplaySchedule_Bodies(replay.schedule, step - 1, &joining);
  }
  replay.scheduledStep = step;
  // The scene deletes the joining bodies with the others.
  std::vector<vec3f> pushes;
  std::vector<std::uint32_t> bodies;
  ReplaySchedule_Feed(replay.schedule, step, sandbox.world, &pushes, &bodies);
  SessionLog_NoteReplayedPushes(replay.log, pushes, bodies);
}

}  // namespace

bool Replay_LoadPlayback(const std::string& path, std::string* error) {
  SimOptions options;
  if (!SimOptions_ParseFile(path, &options, error) || !SimOptions_Check(options, error))
    return false;
  // As many balls as B shoots, and as many boxes as Shift+B shoots.
  std::size_t balls = 0, boxes = 0;
  for (const SimBody& body : options.extraBodies) {
    std::size_t& count = body.box ? boxes : balls;
    if (++count <= (body.box ? kMaxReplayBoxes : kMaxReplayBodies)) continue;
    *error = body.where + ": more than " +
             (body.box ? std::to_string(kMaxReplayBoxes) + " boxes"
                       : std::to_string(kMaxReplayBodies) + " bodies");
    return false;
  }
  // The rooms must be there; what they hold is the scene's business.
  PhysicsWorld rooms;
  const ContainerLoadReport report = Containers_Load(rooms, options.ctrPath.c_str());
  Veruruve::Physics::destroyContainers(rooms);
  if (!report.opened || report.readError) {
    const std::string where = options.ctrWhere.empty() ? path : options.ctrWhere;
    *error = where + ": " + Containers_Problem(report, options.ctrPath);
    return false;
  }
  if (!Replay_CheckContainer(options, error)) return false;
  replay.playing = true;
  replay.playbackPath = path;
  replay.playback = options;
  return true;
}

bool Replay_Playing() { return replay.playing && !replay.takenOver; }

void Replay_TakeOver() {
  if (!Replay_Playing()) return;
  replay.takenOver = true;
  replay.takenOverAt = replay.history.current;
  printf("Replay taken over at step %llu\n",
         static_cast<unsigned long long>(replay.history.current));
}

const char* Replay_ContainerPath() {
  return replay.playing ? replay.playback.ctrPath.c_str() : "0.ctr";
}

bool Replay_BeginSession() {
  PhysicsWorld& world = sandbox.world;
  if (replay.playing && !world.objects.empty()) {
    world.objects[0]->position = replay.playback.start;
    world.objects[0]->velocity = replay.playback.velocity;
    ReplaySchedule_Start(replay.schedule, replay.playback);
    replay.scheduledStep = 0;
  }
  // A reset plays the file again from its start.
  replay.takenOver = false;
  replay.timelinePlaying = false;
  replay.seeking = false;
  replay.viewTakenOver = false;
  replay.viewShown = false;
  History_Clear(replay.history);
  History_Record(replay.history, world);
  // The file's pushes stay in replay.playback as long as the program runs.
  replay.log.replayedPushes = replay.playing ? &replay.playback.pushes : nullptr;
  SessionLog_Begin(replay.log, world);
  replay.log.ctrSha256 = replay.ctrSha256;
  if (replay.playing && replay.playback.steps == 0) {
    printf("Replay ended at step 0\n");
    return true;
  }
  return false;
}

void Replay_NotePush(const vec3f& force, std::uint32_t body) {
  SessionLog_NotePush(replay.log, force, body);
}

namespace {

// A step or a change from a rewound view: the recorded future is gone, as
// after an undo.
void forgetLaterStates() {
  if (replay.history.current < replay.history.newest) {
    History_DiscardFuture(replay.history);
    SessionLog_Truncate(replay.log, replay.history.current);
  }
}

}  // namespace

void Replay_MoveView(std::int64_t steps) {
  History_Move(replay.history, sandbox.world, steps);
  // Pushes noted for a step that will now start from elsewhere.
  SessionLog_ClearPending(replay.log);
}

void Replay_SettingsChanged() { forgetLaterStates(); }

void Replay_BeforeStep() {
  forgetLaterStates();
  // The file has nothing for a step beyond its last: that step is live.
  if (Replay_Playing() && nextStep() > replay.playback.steps) Replay_TakeOver();
  if (Replay_Playing() && !sandbox.world.objects.empty()) feedFromFile(nextStep());
  SessionLog_BeforeStep(replay.log, sandbox.world);
}

bool Replay_AfterStep() {
  const bool wasFull = replay.log.full;
  SessionLog_AfterStep(replay.log, sandbox.world);
  if (replay.log.full && !wasFull)
    printf("Replay record full: F8 saves the first %llu steps\n",
           static_cast<unsigned long long>(SessionLog_Steps(replay.log)));
  History_Record(replay.history, sandbox.world);
  // The end of a played-back session: everything stops there to be looked at.
  if (Replay_Playing() && replay.history.current == replay.playback.steps) {
    printf("Replay ended at step %llu\n", static_cast<unsigned long long>(replay.playback.steps));
    return true;
  }
  return false;
}

void Replay_Update(bool paused, bool stepDue) {
  std::vector<int> downNow;
  const bool back = pressed(',', downNow), forward = pressed('.', downNow);
  if (paused && (back || forward)) {
    const std::int64_t steps = shiftHeld() ? kShiftSteps : 1;
    Replay_MoveView(back ? -steps : steps);
  }
  if (pressed('T', downNow) && paused) Replay_TakeOver();
  // A step beyond the file's last (P or O at the end of a replay) goes on
  // live: taken over now, so that the camera's pushes of this frame count.
  if (Replay_Playing() && nextStep() > replay.playback.steps && stepDue)
    Replay_TakeOver();
  if (pressed(GLFW_KEY_F8, downNow)) Replay_SaveSession();
  replay.keysDown = downNow;
}

ViewSample Replay_CurrentView() {
  ViewSample view;
  view.angles = sandbox.camera.cameraAngles;
  std::copy(sandbox.cameraBasis.m, sandbox.cameraBasis.m + 3, view.frame);
  std::copy(sandbox.cameraBasis.m + 4, sandbox.cameraBasis.m + 7, view.frame + 3);
  std::copy(sandbox.cameraBasis.m + 8, sandbox.cameraBasis.m + 11, view.frame + 6);
  view.outside = Instruments_OutsideView();
  view.outsideDistance = view.outside ? instruments.outsideDistance : 0.0f;
  for (int i = 0; i < 3; ++i) view.debug[i] = core.activeDebug[i].value;
  return view;
}

namespace {

// The parts of a played-back file's view at step put over view, as bits
// (1 << SimViewPart); 0 when the file gives none there.
int fileViewAt(std::uint64_t step, ViewSample* view) {
  float values[9];
  int parts = 0;
  if (Replay_ViewAt(replay.playback, step, kViewAngles, values)) {
    view->angles = vec3f(values[0], values[1], values[2]);
    parts |= 1 << kViewAngles;
  }
  if (Replay_ViewAt(replay.playback, step, kViewFrame, values)) {
    std::copy(values, values + 9, view->frame);
    parts |= 1 << kViewFrame;
  }
  if (!replay.playback.view[kViewOutside].empty()) {
    view->outside = Replay_ViewAt(replay.playback, step, kViewOutside, values);
    if (view->outside)
      view->outsideDistance = std::min(std::max(values[0], kOutsideMinDistance), kOutsideMaxDistance);
    parts |= 1 << kViewOutside;
  }
  if (Replay_ViewAt(replay.playback, step, kViewDebug, values)) {
    std::copy(values, values + 3, view->debug);
    parts |= 1 << kViewDebug;
  }
  return parts;
}

}  // namespace

void Replay_ApplyView() {
  if (!Replay_Playing() || replay.viewTakenOver) return;
  Camera& camera = sandbox.camera;
  // The mouse turned the view since the last frame: from now on it is the
  // user's, while the file's steps go on.
  if (replay.viewShown && std::memcmp(&camera.targetAngles, &replay.lastShownAngles,
                                      sizeof(vec3f)) != 0) {
    replay.viewTakenOver = true;
    printf("Replay view taken over at step %llu\n",
           static_cast<unsigned long long>(replay.history.current));
    return;
  }
  ViewSample view;
  const int parts = fileViewAt(replay.history.current, &view);
  if (parts & (1 << kViewAngles)) camera.cameraAngles = camera.targetAngles = view.angles;
  if (parts & (1 << kViewFrame)) {
    mat4f& basis = sandbox.cameraBasis;
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) basis[4 * c + r] = view.frame[3 * c + r];
  }
  if (parts & (1 << kViewOutside)) {
    instruments.outsideView = view.outside;
    if (view.outside) instruments.outsideDistance = view.outsideDistance;
  }
  if (parts & (1 << kViewDebug))
    for (int i = 0; i < 3; ++i) core.activeDebug[i].value = view.debug[i];
  replay.viewShown = parts != 0;
  replay.lastShownAngles = camera.targetAngles;
}

void Replay_NoteView() {
  SessionLog_NoteView(replay.log, replay.history.current, Replay_CurrentView());
}

void Replay_NoteUndrawnView() {
  ViewSample view = Replay_CurrentView();
  if (Replay_Playing() && !replay.viewTakenOver) fileViewAt(replay.history.current, &view);
  SessionLog_NoteView(replay.log, replay.history.current, view);
}

std::vector<std::string> Replay_StatusLines(bool paused) {

  const History& history = replay.history;
  const bool rewound = history.current < history.newest;
  if (!Replay_Playing() && !paused && !rewound) return {};
  std::string line = "Step " + std::to_string(history.current);
  if (Replay_Playing()) line += " of " + std::to_string(replay.playback.steps) + " (replay)";
  if (rewound) line += ", " + std::to_string(history.newest - history.current) + " back";
  return {line};
}

void Replay_SaveSession() {
  std::vector<std::string> names;
  std::string failed;
  if (Replay_Save(replay.log, replay.history.current, Replay_ContainerPath(), ".", &names,
                  &failed))
    printf("Replay saved: %s and %s\n", names[0].c_str(), names[1].c_str());
  else
    printf("Replay not saved: cannot write %s in the working directory: %s\n", failed.c_str(),
           std::strerror(errno));
}
