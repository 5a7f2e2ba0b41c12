// What one pair costs the box contact generation, beside the ball pair's own
// test (testSphereSphere) in the same run. Each benchmark walks a pool of
// 1,024 pairs made once from a fixed seed, so the branches vary as they do
// in a pile rather than repeating one case:
// - resting: a box of half-size 0.1 on another, each turned up to 0.01 rad
//   about each axis, sunk 0.001: face manifolds of three or four points,
//   the case a settled stack repeats every step;
// - crossing: random sizes, turns and places, all overlapping: face and edge
//   contacts of every depth;
// - near miss: random pairs whose bounding spheres overlap but whose boxes
//   do not, what a broad phase hands over and the separating axes reject;
// - sphere: a sphere against a box, touching, in every region.
#include <benchmark/benchmark.h>

#include <vector>

#include "physics/box_collide.h"
#include "physics/physics.h"
#include "tests/physics/box_shapes.h"

using namespace Veruruve::Physics;

namespace {

constexpr int kPairs = 1024;

// A turn by a small random angle about a random axis: a unit quaternion
// whose vector part is at most `most` / 2 long.
quatf smallTurn(boxes::Draw& draw, float most) {
  const vec3f v = draw.vector(-0.5f * most, 0.5f * most);
  const quatf q(1, v.x, v.y, v.z);
  const float m = q.magnitude();
  return quatf(1 / m, v.x / m, v.y / m, v.z / m);
}

struct BoxPair {
  BoxShape a, b;
};

enum Pool { kResting, kCrossing, kNearMiss };

std::vector<BoxPair> boxPairs(Pool pool) {
  boxes::Draw draw(38);
  std::vector<BoxPair> pairs;
  while (pairs.size() < kPairs) {
    BoxPair p;
    if (pool == kResting) {
      const vec3f half(0.1f, 0.1f, 0.1f);
      p.b = boxShape(vec3f(), smallTurn(draw, 0.01f), half);
      const float x = draw.uniform(-0.02f, 0.02f), z = draw.uniform(-0.02f, 0.02f);
      p.a = boxShape(vec3f(x, 0.199f, z), smallTurn(draw, 0.01f), half);
    } else {
      p.a = draw.box(0.6f, 0.05f, 0.5f);
      p.b = draw.box(0.6f, 0.05f, 0.5f);
      BoxContactManifold m;
      const bool touching = collideBoxBox(p.a, p.b, &m);
      const float reach = length(p.a.halfSize) + length(p.b.halfSize);
      const bool spheresMeet = length(p.a.centre - p.b.centre) < reach;
      if (pool == kCrossing && !touching) continue;
      if (pool == kNearMiss && (touching || !spheresMeet)) continue;
    }
    pairs.push_back(p);
  }
  return pairs;
}

template <Pool pool>
void BM_BoxBox(benchmark::State& state) {
  const std::vector<BoxPair> pairs = boxPairs(pool);
  double points = 0;
  for (auto _ : state) {
    for (const BoxPair& p : pairs) {
      BoxContactManifold m;
      collideBoxBox(p.a, p.b, &m);
      benchmark::DoNotOptimize(m);
      points += m.count;
    }
  }
  const double done = static_cast<double>(state.iterations()) * kPairs;
  state.counters["points"] = points / done;
  state.counters["per_pair"] =
      benchmark::Counter(done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_BoxBox, kResting);
BENCHMARK_TEMPLATE(BM_BoxBox, kCrossing);
BENCHMARK_TEMPLATE(BM_BoxBox, kNearMiss);

void BM_SphereBox(benchmark::State& state) {
  boxes::Draw draw(38);
  struct Pair {
    vec3f centre;
    float radius;
    BoxShape box;
  };
  std::vector<Pair> pairs;
  while (pairs.size() < kPairs) {
    Pair p;
    p.centre = draw.vector(-0.6f, 0.6f);
    p.radius = draw.uniform(0.05f, 0.5f);
    p.box = draw.box(0.6f, 0.05f, 0.5f);
    BoxContactManifold m;
    if (collideSphereBox(p.centre, p.radius, p.box, &m)) pairs.push_back(p);
  }
  for (auto _ : state)
    for (const Pair& p : pairs) {
      BoxContactManifold m;
      collideSphereBox(p.centre, p.radius, p.box, &m);
      benchmark::DoNotOptimize(m);
    }
  state.counters["per_pair"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPairs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SphereBox);

// The ball pair's test, touching pairs, for scale.
void BM_SphereSphere(benchmark::State& state) {
  boxes::Draw draw(38);
  std::vector<CollisionSphere> spheres(2 * kPairs);
  for (int k = 0; k < kPairs;) {
    CollisionSphere& o = spheres[2 * k];
    CollisionSphere& p = spheres[2 * k + 1];
    o.position = draw.vector(-0.6f, 0.6f);
    p.position = draw.vector(-0.6f, 0.6f);
    o.radius = draw.uniform(0.05f, 0.5f);
    p.radius = draw.uniform(0.05f, 0.5f);
    ContactInfo contact;
    if (testSphereSphere(o, p, &contact)) ++k;
  }
  for (auto _ : state)
    for (int k = 0; k < kPairs; ++k) {
      ContactInfo contact;
      benchmark::DoNotOptimize(testSphereSphere(spheres[2 * k], spheres[2 * k + 1], &contact));
      benchmark::DoNotOptimize(contact);
    }
  state.counters["per_pair"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPairs,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SphereSphere);

}  // namespace
