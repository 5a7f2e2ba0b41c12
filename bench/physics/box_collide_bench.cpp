// What one pair costs the box contact generation, beside the ball pair's own
// test (testSphereSphere) in the same run. Each benchmark walks a pool of
// 1,024 pairs made once from a fixed seed, so the branches vary as they do
// in a pile rather than repeating one case:
// - resting: a box on a box, flat to within 0.01 rad, sunk 0.001: four-point
//   face manifolds, the case a settled stack repeats every step;
// - crossing: random sizes, turns and places, all overlapping: face and edge
//   contacts of every depth;
// - near miss: random pairs whose bounding spheres overlap but whose boxes
//   do not, what a broad phase hands over and the separating axes reject;
// - sphere: a sphere against a box, touching, in every region.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "physics/box_collide.h"
#include "physics/physics.h"

using namespace Veruruve::Physics;

namespace {

constexpr int kPairs = 1024;

quatf randomTurn(std::mt19937& rng) {
  std::normal_distribution<float> g;
  quatf q(g(rng), g(rng), g(rng), g(rng));
  const float m = q.magnitude();
  return quatf(q.w / m, q.x / m, q.y / m, q.z / m);
}

// A turn by a small random angle (radians, at most `most`) about a random axis.
quatf smallTurn(std::mt19937& rng, float most) {
  std::uniform_real_distribution<float> u(-1, 1);
  const vec3f axis = normalised(vec3f(u(rng), u(rng), u(rng)));
  const float half = 0.5f * most * u(rng);
  const float s = std::sin(half);
  return quatf(std::cos(half), s * axis.x, s * axis.y, s * axis.z);
}

struct BoxPair {
  BoxShape a, b;
};

enum Pool { kResting, kCrossing, kNearMiss };

std::vector<BoxPair> boxPairs(Pool pool) {
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> size(0.05f, 0.5f), place(-0.6f, 0.6f), u(-1, 1);
  std::vector<BoxPair> pairs;
  while (pairs.size() < kPairs) {
    BoxPair p;
    if (pool == kResting) {
      const vec3f half(0.1f, 0.1f, 0.1f);
      p.b = boxShape(vec3f(), smallTurn(rng, 0.01f), half);
      p.a = boxShape(vec3f(0.02f * u(rng), 0.199f, 0.02f * u(rng)), smallTurn(rng, 0.01f), half);
    } else {
      const vec3f ha(size(rng), size(rng), size(rng)), hb(size(rng), size(rng), size(rng));
      p.a = boxShape(vec3f(place(rng), place(rng), place(rng)), randomTurn(rng), ha);
      p.b = boxShape(vec3f(place(rng), place(rng), place(rng)), randomTurn(rng), hb);
      BoxContactManifold m;
      const bool touching = collideBoxBox(p.a, p.b, &m);
      const float reach = length(ha) + length(hb);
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
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> size(0.05f, 0.5f), place(-0.6f, 0.6f);
  struct Pair {
    vec3f centre;
    float radius;
    BoxShape box;
  };
  std::vector<Pair> pairs;
  while (pairs.size() < kPairs) {
    Pair p{{place(rng), place(rng), place(rng)}, size(rng), {}};
    p.box = boxShape(vec3f(place(rng), place(rng), place(rng)), randomTurn(rng),
                     vec3f(size(rng), size(rng), size(rng)));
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
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> size(0.05f, 0.5f), place(-0.6f, 0.6f);
  std::vector<CollisionSphere> spheres(2 * kPairs);
  for (int k = 0; k < kPairs;) {
    CollisionSphere& o = spheres[2 * k];
    CollisionSphere& p = spheres[2 * k + 1];
    o.position = vec3f(place(rng), place(rng), place(rng));
    p.position = vec3f(place(rng), place(rng), place(rng));
    o.radius = size(rng);
    p.radius = size(rng);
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
