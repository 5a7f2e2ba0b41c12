// What a box body costs per step beside a ball, and a step with 1,024 boxes.
// Each body is thrown from the middle of a unit room of its own (a grid of
// rooms two units apart), so that no two bodies meet and the work per body is
// the same whatever the count: a ball's contact tests are one per solid
// face, a box's one per face and corner. Or all of them in one room, boxes
// passing through one another, balls piling up.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/physics/chambers.h"
#include "physics/physics.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"

using namespace Veruruve::Physics;

namespace {

enum Kind { kBall, kBox };
enum Where { kRoomEach, kOneRoom };

// As the balls' benchmark: 20 steps timed from step 50 (thrown, bouncing,
// tumbling) or from step 400 (at rest), the bodies put back to the
// stretch's start before each round.
constexpr int kTimedSteps = 20;
constexpr int kThrown = 50;
constexpr int kAtRest = 400;

Volume* make(Kind kind, const vec3f& position) {
  const Veruruve::Tuning::Settings settings;
  if (kind == kBox) return Sandbox_MakeBox(position, settings);
  CollisionSphere* ball = Sandbox_MakeBall(position, settings);
  updateTransforms(*ball);
  return ball;
}

// Copies of the bodies' state, and back: a box's shape never changes.
struct Saved {
  std::vector<PhysicsObject> motion;
  void save(const std::vector<std::unique_ptr<Volume>>& bodies) {
    motion.clear();
    for (const auto& b : bodies) motion.push_back(*b);
  }
  void restore(std::vector<std::unique_ptr<Volume>>& bodies) const {
    for (std::size_t k = 0; k < bodies.size(); ++k)
      static_cast<PhysicsObject&>(*bodies[k]) = motion[k];
  }
};

template <Kind kind, Where where>
void BM_StepBodies(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<ctr::Room> layout =
      where == kRoomEach ? chambers::grid(count) : chambers::grid(1);
  if (where == kOneRoom) layout[0] = ctr::boxRoom({-1, 0, -1}, {1, 1, 1});
  const auto bytes = ctr::encode(layout);
  PhysicsWorld world;
  // The early response, as these figures were first taken; the rigid
  // model's are rigid_box_bench.cpp's.
  world.settings.boxContacts = Veruruve::Tuning::kBoxContactsEarly;
  Containers_LoadMemory(world, bytes.data(), bytes.size());
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::unique_ptr<Volume>> bodies;
  for (std::size_t i = 0; i < count; ++i) {
    // The room's middle (its floor's centroid raised), or a random place in
    // the one room; thrown sideways and down at 0.03 units per step.
    const vec3f floor = world.containers[where == kRoomEach ? i : 0]->collisionFaces[2].centroid;
    const vec3f at = floor + vec3f(0, 0.5f, 0) +
                     (where == kOneRoom ? vec3f(0.8f * u(rng), 0.3f * u(rng), 0.8f * u(rng)) : vec3f());
    bodies.emplace_back(make(kind, at));
    bodies.back()->velocity = 0.03f * normalised(vec3f(u(rng), -0.5f, u(rng)));
    world.objects.push_back(bodies.back().get());
  }
  for (int i = 0; i < state.range(1); ++i) stepPhysics(world);
  Saved saved;
  saved.save(bodies);
  double contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    saved.restore(bodies);
    state.ResumeTiming();
    for (int i = 0; i < kTimedSteps; ++i) {
      stepPhysics(world);
      contacts += static_cast<double>(world.stepContacts.size());
    }
  }
  const double steps = kTimedSteps * static_cast<double>(state.iterations());
  state.counters["contacts"] = contacts / steps / static_cast<double>(count);
  state.counters["per_body"] = benchmark::Counter(
      static_cast<double>(count) * steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_step"] = benchmark::Counter(
      steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  destroyContainers(world);
}
void Counts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bodies", "from"});
  for (int from : {kThrown, kAtRest})
    for (int bodies : {1, 1024}) b->Args({bodies, from});
}
BENCHMARK_TEMPLATE(BM_StepBodies, kBall, kRoomEach)->Apply(Counts);
BENCHMARK_TEMPLATE(BM_StepBodies, kBox, kRoomEach)->Apply(Counts);
BENCHMARK_TEMPLATE(BM_StepBodies, kBall, kOneRoom)->Apply(Counts);
BENCHMARK_TEMPLATE(BM_StepBodies, kBox, kOneRoom)->Apply(Counts);

}  // namespace
