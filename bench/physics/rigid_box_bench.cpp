// The rigid box model at scale: 1,000 boxes piled in one room (falling,
// then awake at rest, then asleep), a pyramid of 20 rows (210 boxes) and the
// rows it keeps standing, and one box's step beside one ball's, awake and
// asleep, each beside the early response in the same run.
//
// The room is the one chamber-build makes of `box -4 0 -4 4 3 4` with
// gravity 0 -1 0; boxes of half-size 0.1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "physics/physics.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"
#include "tests/physics/container_writer.h"

using namespace Veruruve::Physics;
using Veruruve::Tuning::Settings;

namespace {

constexpr int kTimedSteps = 20;

struct Pile {
  PhysicsWorld world;
  std::vector<std::unique_ptr<Volume>> bodies;

  explicit Pile(int model) {
    const auto bytes = ctr::encode({ctr::boxRoom({-4, 0, -4}, {4, 3, 4})});
    Containers_LoadMemory(world, bytes.data(), bytes.size());
    world.settings.radius = 0.1f;
    world.settings.boxContacts = model;
  }
  ~Pile() { destroyContainers(world); }
  Volume& add(Volume* body) {
    bodies.emplace_back(body);
    world.objects.push_back(body);
    return *body;
  }
  Volume& box(const vec3f& at) { return add(Sandbox_MakeBox(at, world.settings)); }
  Volume& ball(const vec3f& at) {
    Volume& b = add(Sandbox_MakeBall(at, world.settings));
    updateTransforms(b);
    return b;
  }
};

// 1,000 boxes in ten layers of 10 x 10, each box a little turned and the
// layers 0.25 apart, so that they fall onto one another and pile up.
void fillPile(Pile& pile) {
  for (int layer = 0; layer < 10; ++layer)
    for (int i = 0; i < 10; ++i)
      for (int k = 0; k < 10; ++k) {
        Volume& b = pile.box(vec3f(-1.35f + 0.3f * i + 0.02f * layer, 0.15f + 0.25f * layer,
                                   -1.35f + 0.3f * k));
        const float a = 0.05f * static_cast<float>((i * 7 + k * 3 + layer) % 11);
        b.orientation = quatf(std::cos(a), 0.3f * std::sin(a), std::sin(a) * 0.9f, 0.3f * std::sin(a));
        const float m = b.orientation.magnitude();
        b.orientation = quatf(b.orientation.w / m, b.orientation.x / m, b.orientation.y / m,
                              b.orientation.z / m);
        updateTransforms(b);
      }
}

std::size_t sleeping(const PhysicsWorld& world) {
  std::size_t n = 0;
  for (const Volume* b : world.objects) n += b->asleep ? 1 : 0;
  return n;
}

// range(0): the model; range(1): the steps before the timed ones.
void BM_PiledBoxes(benchmark::State& state) {
  Pile pile(static_cast<int>(state.range(0)));
  fillPile(pile);
  for (int i = 0; i < state.range(1); ++i) stepPhysics(pile.world);
  std::vector<PhysicsObject> saved;
  for (const auto& b : pile.bodies) saved.push_back(*b);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t k = 0; k < saved.size(); ++k)
      static_cast<PhysicsObject&>(*pile.bodies[k]) = saved[k];
    state.ResumeTiming();
    for (int i = 0; i < kTimedSteps; ++i) stepPhysics(pile.world);
  }
  state.counters["asleep"] = static_cast<double>(sleeping(pile.world));
  state.counters["per_step"] = benchmark::Counter(
      kTimedSteps * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PiledBoxes)
    ->ArgNames({"early", "from"})
    ->Args({0, 50})
    ->Args({0, 400})
    ->Args({0, 3000})
    ->Args({1, 50})
    ->Args({1, 400})
    ->Unit(benchmark::kMillisecond);

// A pyramid of rows boxes at the bottom, one fewer each row up, 0.01 apart.
void fillPyramid(Pile& pile, int rows) {
  for (int row = 0; row < rows; ++row)
    for (int k = 0; k < rows - row; ++k)
      pile.box(vec3f(0.21f * (static_cast<float>(k) - 0.5f * static_cast<float>(rows - 1 - row)),
                     0.1f + 0.2f * static_cast<float>(row), 0));
}

// Steps per second of the 20-row pyramid over its first 10,000 steps, and
// the rows still standing then, from the bottom: a row stands while each of
// its boxes is within range(0) hundredths of a unit (a tenth of a half-size
// per hundredth) of where it was built.
void BM_Pyramid20(benchmark::State& state) {
  constexpr int kRows = 20;
  constexpr int kSteps = 10000;
  const float kStandsWithin = 0.01f * static_cast<float>(state.range(0));
  int standing = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Pile pile(Veruruve::Tuning::kBoxContactsRigid);
    fillPyramid(pile, kRows);
    std::vector<vec3f> start;
    for (const Volume* b : pile.world.objects) start.push_back(b->position);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) stepPhysics(pile.world);
    state.PauseTiming();
    standing = 0;
    std::size_t at = 0;
    bool below = true;
    for (int row = 0; row < kRows; ++row) {
      bool rowStands = true;
      for (int k = 0; k < kRows - row; ++k, ++at)
        rowStands &= length(pile.world.objects[at]->position - start[at]) < kStandsWithin;
      below &= rowStands;
      standing += below ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["rows_standing"] = standing;
  state.counters["steps_per_second"] = benchmark::Counter(
      kSteps * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pyramid20)->ArgName("within")->Arg(3)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// One box or one ball resting on the floor: range(0) 0 ball, 1 box; range(1)
// the model; timed from step 400 (resting; a rigid box asleep by then) or
// step 5 (falling, awake).
void BM_OneBody(benchmark::State& state) {
  Pile pile(static_cast<int>(state.range(1)));
  if (state.range(0) == 1)
    pile.box(vec3f(0, 0.2f, 0));
  else
    pile.ball(vec3f(0, 0.2f, 0));
  const int from = static_cast<int>(state.range(2));
  for (int i = 0; i < from; ++i) stepPhysics(pile.world);
  const PhysicsObject saved = *pile.bodies[0];
  for (auto _ : state) {
    state.PauseTiming();
    static_cast<PhysicsObject&>(*pile.bodies[0]) = saved;
    state.ResumeTiming();
    for (int i = 0; i < kTimedSteps; ++i) stepPhysics(pile.world);
  }
  state.counters["asleep"] = pile.bodies[0]->asleep ? 1 : 0;
  state.counters["per_step"] = benchmark::Counter(
      kTimedSteps * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneBody)
    ->ArgNames({"box", "early", "from"})
    ->Args({0, 0, 5})
    ->Args({0, 0, 400})
    ->Args({1, 0, 5})
    ->Args({1, 0, 400})
    ->Args({1, 1, 5})
    ->Args({1, 1, 400});

}  // namespace
