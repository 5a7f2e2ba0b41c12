// Feeding the pushes and bodies of a set of options into a world, step by
// step, without scanning every push at every step: a long session has many
// thousands of push runs, of which a handful are in range at any step.
#include <algorithm>

#include "session/session.h"
#include "sandbox/sandbox.h"

void ReplaySchedule_Start(ReplaySchedule& schedule, const SimOptions& options) {
  schedule = ReplaySchedule();
  schedule.pushes = options.pushes;
  schedule.pushOrder.resize(schedule.pushes.size());
  for (std::size_t i = 0; i < schedule.pushOrder.size(); ++i) schedule.pushOrder[i] = i;
  std::stable_sort(schedule.pushOrder.begin(), schedule.pushOrder.end(),
                   [&](std::size_t a, std::size_t b) {
                     return schedule.pushes[a].from < schedule.pushes[b].from;
                   });
  schedule.bodies = options.extraBodies;
  std::stable_sort(schedule.bodies.begin(), schedule.bodies.end(),
                   [](const SimBody& a, const SimBody& b) { return a.step < b.step; });
  schedule.settings = options.settings;
  schedule.boxContacts = SimOptions_BoxContacts(options);
  std::stable_sort(schedule.settings.begin(), schedule.settings.end(),
                   [](const SimSetting& a, const SimSetting& b) { return a.step < b.step; });
}

void ReplaySchedule_Pushes(ReplaySchedule& schedule, std::uint64_t step, std::vector<vec3f>* out,
                           std::vector<std::uint32_t>* bodies) {
  out->clear();
  if (bodies) bodies->clear();
  std::vector<std::size_t>& active = schedule.active;
  // Those that ended before this step go.
  active.erase(std::remove_if(active.begin(), active.end(),
                              [&](std::size_t i) { return schedule.pushes[i].to < step; }),
               active.end());
  // Pushes that start by this step come in, in their place in the given
  // order: sorted among themselves, then merged in one pass. Inserting them
  // one by one would move the active pushes once for each newcomer, which
  // grows with the square of the count when their starts interleave.
  const std::size_t kept = active.size();
  while (schedule.nextPush < schedule.pushOrder.size() &&
         schedule.pushes[schedule.pushOrder[schedule.nextPush]].from <= step) {
    const std::size_t index = schedule.pushOrder[schedule.nextPush++];
    if (schedule.pushes[index].to >= step) active.push_back(index);
  }
  const auto joined = active.begin() + static_cast<std::ptrdiff_t>(kept);
  std::sort(joined, active.end());
  std::inplace_merge(active.begin(), joined, active.end());
  for (std::size_t index : active) {
    out->push_back(schedule.pushes[index].force);
    if (bodies) bodies->push_back(schedule.pushes[index].body);
  }
}

void ReplaySchedule_Bodies(ReplaySchedule& schedule, std::uint64_t step,
                           std::vector<SimBody>* out) {
  out->clear();
  // Bodies whose step has passed unasked for join at the first step asked.
  while (schedule.nextBody < schedule.bodies.size() &&
         schedule.bodies[schedule.nextBody].step <= step)
    out->push_back(schedule.bodies[schedule.nextBody++]);
}

void ReplaySchedule_Feed(ReplaySchedule& schedule, std::uint64_t step,
                         Veruruve::Physics::PhysicsWorld& world, std::vector<vec3f>* pushes,
                         std::vector<std::uint32_t>* bodies) {
  if (!schedule.boxContactsFed) {
    world.settings.boxContacts = schedule.boxContacts;
    schedule.boxContactsFed = true;
  }
  while (schedule.nextSetting < schedule.settings.size() &&
         schedule.settings[schedule.nextSetting].step <= step) {
    const Veruruve::Tuning::Change& change = schedule.settings[schedule.nextSetting++].change;
    Veruruve::Tuning::Settings next = world.settings;
    Veruruve::Tuning::setSettingValue(next, change.setting, change.value);
    Veruruve::Physics::applySettings(world, next);
  }
  std::vector<SimBody> joining;
  ReplaySchedule_Bodies(schedule, step, &joining);
  for (const SimBody& body : joining) {
    Veruruve::Physics::Volume* made =
        body.box ? static_cast<Veruruve::Physics::Volume*>(Sandbox_MakeBox(body.position, world.settings))
                 : Sandbox_MakeBall(body.position, world.settings);
    made->velocity = body.velocity;
    if (body.box) {
      made->orientation = body.orientation;
      Veruruve::Physics::updateTransforms(*made);
    }
    world.objects.push_back(made);
  }
  std::vector<std::uint32_t> ownBodies;
  if (!bodies) bodies = &ownBodies;
  ReplaySchedule_Pushes(schedule, step, pushes, bodies);
  for (std::size_t i = 0; i < pushes->size(); ++i)
    if ((*bodies)[i] < world.objects.size()) world.objects[(*bodies)[i]]->force += (*pushes)[i];
}
