// Feeds arbitrary text as a whole options file (chamber-sim --args, a
// replay) and, when it is accepted, runs it as chamber-sim does, through the
// schedule that puts its settings, bodies and pushes in before each step,
// for a few steps in a chamber of two rooms, with the breakage watch after
// each step. No number a step writes may turn infinite or NaN without the
// watch telling of that body, and what it tells never shows "inf" or "nan".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "physics/physics.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"
#include "session/session.h"
#include "tools/chamber-build/chamber.h"
#include "tools/chamber-sim/options.h"

using namespace Veruruve::Physics;

namespace {

using fuzz_support::check;

const std::string& chamberBytes() {
  static const std::string bytes = [] {
    std::vector<chamber::Problem> problems;
    const chamber::Chamber built = chamber::ParseDescription(fuzz_support::kTwoRooms, problems);
    check(problems.empty());
    return chamber::ContainerFileBytes(built);
  }();
  return bytes;
}

// Steps run per input, whatever --steps says, and bodies at most.
constexpr std::uint64_t kMaxSteps = 48;

bool finite(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}
bool finite(const vec3f& v) { return finite(&v.x, 1) && finite(&v.y, 1) && finite(&v.z, 1); }

// Every number of a body that a step writes.
bool allFinite(const Volume& body) {
  const quatf& q = body.orientation;
  const float turn[4] = {q.w, q.x, q.y, q.z};
  return finite(body.position) && finite(body.velocity) && finite(turn, 4) &&
         finite(q.matrix.m, 16) && finite(body.worldTransform.m, 16) &&
         finite(body.angularVelocity) && finite(body.angularMomentum) && finite(body.force) &&
         finite(body.torque) && finite(body.gravity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SimOptions options;
  std::string error;
  if (!SimOptions_ParseText(text, "fuzz.txt", &options, &error) ||
      !SimOptions_Check(options, &error))
    return 0;

  PhysicsWorld world;
  const std::string& bytes = chamberBytes();
  Containers_LoadMemory(world, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  CollisionSphere* ball = Sandbox_MakeBall(options.start);
  ball->velocity = options.velocity;
  world.objects.push_back(ball);

  ReplaySchedule schedule;
  ReplaySchedule_Start(schedule, options);
  std::vector<vec3f> pushes;
  BreakageWatch watch;
  std::vector<BreakageNote> notes;
  std::vector<bool> toldBroken;
  const std::uint64_t steps = options.steps < kMaxSteps ? options.steps : kMaxSteps;
  for (std::uint64_t step = 1; step <= steps; ++step) {
    ReplaySchedule_Feed(schedule, step, world, &pushes);
    stepPhysics(world);
    notes.clear();
    watchBreakage(watch, world, step, &notes);
    toldBroken.resize(world.objects.size(), false);
    for (const BreakageNote& note : notes) {
      check(note.body < world.objects.size() && note.step == step);
      if (note.cause == Breakage::kNotFinite) toldBroken[note.body] = true;
      const std::string told = breakageText(note);
      check(told.find("inf") == std::string::npos && told.find("nan") == std::string::npos);
    }
    for (std::size_t i = 0; i < world.objects.size(); ++i)
      check(toldBroken[i] || allFinite(*world.objects[i]));
  }
  for (Volume* body : world.objects) delete body;
  destroyContainers(world);
  return 0;
}
