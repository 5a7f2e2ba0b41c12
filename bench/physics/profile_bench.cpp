// What the step profile costs, off and on, beside the step as it was before
// the profile. The three take turns within one benchmark: on a shared
// machine, benchmarks run one after the other see different loads, and a
// difference of a few per cent drowns in that. Here each round times the
// same stretch of steps with each of the three, in a rotating order, from
// the same state; the least CPU time of each over all rounds is the figure
// least disturbed by other work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include "bench/physics/chambers.h"
#include "bench/physics/step_before_profile.h"
#include "physics/physics.h"
#include "sandbox/containers.h"

using namespace Veruruve::Physics;

namespace {

double threadNanoseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

enum Mode { kBefore, kOff, kOn, kModes };

void step(Mode mode, PhysicsWorld& world, StepProfile& profile) {
  if (mode == kBefore) {
    beforeProfile::step(world);
    return;
  }
  world.profile = mode == kOn ? &profile : nullptr;
  stepPhysics(world);
  world.profile = nullptr;
}

constexpr int kTimedSteps = 20;

// N balls (radius 0.02) settling in one box room wide enough for them to lie
// four deep, timed over 20 steps from step `from` after they are let go
// (50: falling and piling up; 400: at rest).
void BM_ProfileCost(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  int side = 1;
  while (static_cast<std::size_t>(4 * side * side) < count) ++side;
  const float width = 0.06f * static_cast<float>(side) + 0.1f;
  const auto bytes = ctr::encode({ctr::boxRoom({0, 0, 0}, {width, 1, width})});
  std::vector<std::unique_ptr<CollisionSphere>> balls =
      chambers::lattice({0.08f, 0.05f, 0.08f}, side, 4, side, count, 7);
  PhysicsWorld world;
  Containers_LoadMemory(world, bytes.data(), bytes.size());
  for (auto& b : balls) world.objects.push_back(b.get());
  for (int i = 0; i < state.range(1); ++i) stepPhysics(world);
  std::vector<CollisionSphere> settled;
  for (auto& b : balls) settled.push_back(*b);

  StepProfile profile;
  double least[kModes];
  std::fill(least, least + kModes, std::numeric_limits<double>::infinity());
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < kModes; ++turn) {
      const auto mode = static_cast<Mode>((round + turn) % kModes);
      for (std::size_t k = 0; k < balls.size(); ++k) *balls[k] = settled[k];
      const double start = threadNanoseconds();
      for (int i = 0; i < kTimedSteps; ++i) step(mode, world, profile);
      least[mode] = std::min(least[mode], threadNanoseconds() - start);
    }
    ++round;
  }
  // Per step, in microseconds, and the changes from the step before.
  state.counters["before_us"] = least[kBefore] / kTimedSteps / 1e3;
  state.counters["off_us"] = least[kOff] / kTimedSteps / 1e3;
  state.counters["on_us"] = least[kOn] / kTimedSteps / 1e3;
  state.counters["off_pct"] = 100 * (least[kOff] - least[kBefore]) / least[kBefore];
  state.counters["on_pct"] = 100 * (least[kOn] - least[kBefore]) / least[kBefore];
  destroyContainers(world);
}
BENCHMARK(BM_ProfileCost)
    ->ArgNames({"balls", "from"})
    ->Args({1, 400})
    ->Args({1, 50})
    ->Args({100, 50})
    ->Args({100, 400})
    ->Args({1000, 50})
    ->Args({1000, 400})
    ->MinTime(3);

}  // namespace
