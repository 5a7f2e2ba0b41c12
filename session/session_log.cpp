// The record of a session: what a replay file needs, step by step.
#include <algorithm>
#include <cstring>

#include "session/session.h"

using Veruruve::Physics::PhysicsWorld;
using Veruruve::Physics::Volume;

namespace {

std::uint64_t lastEnd(const std::vector<std::uint64_t>& ends) { return ends.empty() ? 0 : ends.back(); }

// Bodies in the world after the last step logged (the ball alone before the
// first): any beyond them joined since.
std::size_t knownBodies(const SessionLog& log) {
  const std::size_t steps = log.rowsEnd.size();
  if (steps == 0) return 1;
  return static_cast<std::size_t>(log.rowsEnd[steps - 1] - (steps > 1 ? log.rowsEnd[steps - 2] : 0));
}

bool sameBits(const vec3f& a, const vec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Keeps the setting changes of the first steps; the settings in force are
// then those at the start with the changes kept.
void keepSettingChanges(SessionLog& log, std::uint64_t steps) {
  std::vector<SimSetting> kept;
  log.settings = log.startSettings;
  for (const SimSetting& setting : log.settingChanges) {
    if (setting.step > steps) continue;
    kept.push_back(setting);
    Veruruve::Tuning::setSettingValue(log.settings, setting.change.setting, setting.change.value);
  }
  log.settingChanges.swap(kept);
}

// Keeps the views of the steps up to step.
void forgetViewsAfter(SessionLog& log, std::uint64_t step) {
  std::vector<ViewRun>& runs = log.views;
  while (!runs.empty() && runs.back().from > step) runs.pop_back();
  if (!runs.empty() && runs.back().to > step) runs.back().to = step;
}

}  // namespace

void SessionLog_Begin(SessionLog& log, const PhysicsWorld& world) {
  const std::size_t maxRows = log.maxRows;
  const std::vector<SimPush>* replayedPushes = log.replayedPushes;
  log = SessionLog();
  log.maxRows = maxRows;
  log.replayedPushes = replayedPushes;
  log.startSettings = world.settings;
  log.settings = world.settings;
  if (!world.objects.empty()) {
    log.start = world.objects[0]->position;
    log.velocity = world.objects[0]->velocity;
  }
}

void SessionLog_NotePush(SessionLog& log, const vec3f& force, std::uint32_t body) {
  if (log.full) return;
  log.pendingReplayed = false;  // a push of its own: the step keeps each
  log.pending.push_back(force);
  log.pendingBodies.push_back(body);
}

void SessionLog_NoteReplayedPushes(SessionLog& log, const std::vector<vec3f>& pushes,
                                   const std::vector<std::uint32_t>& bodies) {
  if (log.full) return;
  // Only a step whose every push the schedule fed, after steps that all
  // took theirs from it, is kept as part of the replayed range.
  const bool replayed = log.replayedPushes && log.pending.empty() &&
                        log.replayedSteps == SessionLog_Steps(log);
  log.pending.insert(log.pending.end(), pushes.begin(), pushes.end());
  log.pendingBodies.insert(log.pendingBodies.end(), bodies.begin(), bodies.end());
  log.pendingReplayed = replayed;
}

void SessionLog_ClearPending(SessionLog& log) {
  log.pending.clear();
  log.pendingBodies.clear();
  log.pendingReplayed = false;
}

void SessionLog_BeforeStep(SessionLog& log, const PhysicsWorld& world) {
  if (log.full) return;
  const std::uint64_t step = SessionLog_Steps(log) + 1;
  for (int changed : Veruruve::Tuning::changedSettings(log.settings, world.settings)) {
    SimSetting setting;
    setting.change = {changed, Veruruve::Tuning::settingValue(world.settings, changed)};
    setting.step = step;
    log.settingChanges.push_back(setting);
  }
  log.settings = world.settings;
  for (std::size_t i = knownBodies(log); i < world.objects.size(); ++i) {
    SimBody body;
    body.position = world.objects[i]->position;
    body.velocity = world.objects[i]->velocity;
    body.step = step;
    body.box = world.objects[i]->shape == Veruruve::Physics::Box;
    if (body.box) body.orientation = world.objects[i]->orientation;
    log.joined.push_back(body);
  }
}

void SessionLog_AfterStep(SessionLog& log, const PhysicsWorld& world) {
  if (log.full) return;
  if (log.rows.size() + world.objects.size() > log.maxRows) {
    log.full = true;
    SessionLog_ClearPending(log);
    // Bodies that joined for this step never got a row.
    while (!log.joined.empty() && log.joined.back().step > SessionLog_Steps(log))
      log.joined.pop_back();
    keepSettingChanges(log, SessionLog_Steps(log));
    return;
  }
  if (log.pendingReplayed) {
    ++log.replayedSteps;  // its pushes are the replay's, for this step
  } else {
    log.pushes.insert(log.pushes.end(), log.pending.begin(), log.pending.end());
    log.pushBodies.insert(log.pushBodies.end(), log.pendingBodies.begin(), log.pendingBodies.end());
  }
  log.pushesEnd.push_back(log.pushes.size());
  SessionLog_ClearPending(log);
  for (const Volume* body : world.objects) {
    log.containers.insert(log.containers.end(), body->containerIndices.begin(),
                          body->containerIndices.end());
    log.rows.push_back({body->position, body->velocity, body->gravity, log.containers.size()});
  }
  log.rowsEnd.push_back(log.rows.size());
}

void SessionLog_Truncate(SessionLog& log, std::uint64_t steps) {
  if (steps >= SessionLog_Steps(log)) return;
  log.full = false;
  log.pushesEnd.resize(steps);
  log.pushes.resize(lastEnd(log.pushesEnd));
  log.pushBodies.resize(log.pushes.size());
  if (log.replayedSteps > steps) log.replayedSteps = steps;
  log.rowsEnd.resize(steps);
  log.rows.resize(lastEnd(log.rowsEnd));
  log.containers.resize(log.rows.empty() ? 0 : log.rows.back().containersEnd);
  std::vector<SimBody> kept;
  for (const SimBody& body : log.joined)
    if (body.step <= steps) kept.push_back(body);
  log.joined.swap(kept);
  keepSettingChanges(log, steps);
  forgetViewsAfter(log, steps);
}

bool ViewSample_Same(const ViewSample& a, const ViewSample& b) {
  return sameBits(a.angles, b.angles) && std::memcmp(a.frame, b.frame, sizeof a.frame) == 0 &&
         a.outside == b.outside &&
         (!a.outside || std::memcmp(&a.outsideDistance, &b.outsideDistance, sizeof(float)) == 0) &&
         std::memcmp(a.debug, b.debug, sizeof a.debug) == 0;
}

void SessionLog_NoteView(SessionLog& log, std::uint64_t step, const ViewSample& view) {
  if (step > SessionLog_Steps(log)) return;
  std::vector<ViewRun>& runs = log.views;
  // Mostly the newest step, shown once or again: the last run.
  std::size_t i = runs.size();
  while (i > 0 && runs[i - 1].from > step) --i;
  if (i > 0 && runs[i - 1].to >= step) {
    // A step already noted, shown again (paused or rewound).
    ViewRun& run = runs[i - 1];
    if (ViewSample_Same(run.view, view)) return;
    ViewRun before = run, after = run;
    before.to = step - 1;  // unused when step == run.from
    after.from = step + 1;
    ViewRun now;
    now.view = view;
    now.from = now.to = step;
    std::vector<ViewRun> parts;
    if (run.from < step) parts.push_back(before);
    parts.push_back(now);
    if (step < run.to) parts.push_back(after);
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i - 1));
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i - 1), parts.begin(), parts.end());
    return;
  }
  if (i > 0 && i == runs.size() && runs.back().to + 1 == step &&
      ViewSample_Same(runs.back().view, view)) {
    runs.back().to = step;
    return;
  }
  ViewRun run;
  run.view = view;
  run.from = run.to = step;
  runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i), run);
}

std::uint64_t SessionLog_Steps(const SessionLog& log) { return log.rowsEnd.size(); }

std::vector<SimPush> Replay_PushRuns(const SessionLog& log, std::uint64_t steps) {
  if (steps > SessionLog_Steps(log)) steps = SessionLog_Steps(log);
  // The replayed steps first: the replay's own pushes, cut to those steps.
  // No later push is in force in them, and the schedule feeds the replay's
  // in the order given, as it fed them when they were recorded.
  std::vector<SimPush> all;
  const std::uint64_t replayed = std::min(steps, log.replayedSteps);
  if (replayed > 0 && log.replayedPushes) {
    for (const SimPush& push : *log.replayedPushes) {
      if (push.from > replayed) continue;
      SimPush run;
      run.force = push.force;
      run.from = push.from;
      run.to = std::min(push.to, replayed);
      run.body = push.body;
      all.push_back(run);
    }
  }
  // One list of runs per place in a step's order of pushes.
  std::vector<std::vector<SimPush>> places;
  std::uint64_t begin = 0;
  for (std::uint64_t step = 1; step <= steps; ++step) {
    const std::uint64_t stepEnd = log.pushesEnd[step - 1];
    for (std::uint64_t k = begin; k < stepEnd; ++k) {
      const std::size_t place = static_cast<std::size_t>(k - begin);
      if (places.size() <= place) places.resize(place + 1);
      std::vector<SimPush>& runs = places[place];
      const vec3f& force = log.pushes[k];
      const std::uint32_t body = log.pushBodies[k];
      if (!runs.empty() && runs.back().to == step - 1 && runs.back().body == body &&
          sameBits(runs.back().force, force)) {
        runs.back().to = step;
      } else {
        SimPush run;
        run.force = force;
        run.from = step;
        run.to = step;
        run.body = body;
        runs.push_back(run);
      }
    }
    begin = stepEnd;
  }
  for (const std::vector<SimPush>& runs : places) all.insert(all.end(), runs.begin(), runs.end());
  return all;
}
