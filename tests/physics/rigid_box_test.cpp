// The rigid box model in a one-room chamber (the room chamber-build makes
// of `box -4 0 -4 4 3 4`, gravity 0 -1 0): boxes that come to rest, tip
// over, stack, hold on a slope by friction, bounce, strike balls and boxes,
// and keep their energy; with the numbers a physicist would check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <random>
#include <vector>

#include "physics/box_solver.h"
#include "physics/physics.h"
#include "sandbox/sandbox.h"
#include "tests/physics/fixtures.h"

namespace {

using namespace Veruruve::Physics;
using Veruruve::Tuning::Settings;

constexpr float kPi = 3.14159265f;

// A chamber of one room with its boxes and balls, owning them.
struct Chamber {
  std::unique_ptr<CollisionBox> room;
  std::vector<std::unique_ptr<Volume>> bodies;
  PhysicsWorld world;

  explicit Chamber(const Settings& settings = Settings(), vec3f gravity = vec3f(0, -1, 0)) {
    room = fixtures::room({-4, 0, -4}, {4, 3, 4}, gravity);
    world.containers.push_back(room.get());
    world.settings = settings;
  }
  VolumeBox& box(vec3f position, quatf turned = quatf(1, 0, 0, 0)) {
    bodies.emplace_back(Sandbox_MakeBox(position, world.settings));
    Volume& b = *bodies.back();
    b.orientation = turned;
    updateTransforms(b);
    world.objects.push_back(&b);
    return static_cast<VolumeBox&>(b);
  }
  VolumeSphere& ball(vec3f position) {
    bodies.emplace_back(Sandbox_MakeBall(position, world.settings));
    updateTransforms(*bodies.back());
    world.objects.push_back(bodies.back().get());
    return static_cast<VolumeSphere&>(*bodies.back());
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i) stepPhysics(world);
  }
};

Settings withHalfSize(float h) {
  Settings s;
  s.radius = h;
  return s;
}

quatf aboutAxis(vec3f axis, float degrees) {
  const float half = degrees * kPi / 360;
  const vec3f a = normalised(axis);
  return quatf(std::cos(half), a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half));
}

// The angle in radians between two orientations.
float angleBetween(const quatf& a, const quatf& b) {
  const float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2 * std::acos(std::fmin(1.0f, d));
}

// The angle in degrees between straight up and the box's face normal that
// points most nearly up.
float tiltFromUp(PhysicsObject& box) {
  box.orientation.updateMatrix();
  const mat4f& m = box.orientation.matrix;
  float best = 0;
  for (int axis = 0; axis < 3; ++axis) best = std::fmax(best, std::fabs(m[4 * axis + 1]));
  return std::acos(std::fmin(1.0f, best)) * 180 / kPi;
}

TEST(RigidBox, DroppedFlatComesToRestAndStaysThere) {
  Chamber c(withHalfSize(0.1f));
  VolumeBox& box = c.box({0.3f, 0.2f, 0});
  int steps = 0;
  while (!box.asleep && steps < 600) c.run(1), ++steps;
  EXPECT_TRUE(box.asleep) << "still moving after 600 steps";
  EXPECT_NEAR(box.position.y, 0.1f, 0.001f);
  const vec3f at = box.position;
  const quatf turned = box.orientation;
  c.run(6000);
  EXPECT_LT(length(box.position - at), 1e-6f);
  EXPECT_LT(angleBetween(box.orientation, turned), 1e-6f);
}

TEST(RigidBox, DroppedOnACornerTipsOntoAFace) {
  Chamber c(withHalfSize(0.1f));
  VolumeBox& box = c.box({0, 0.4f, 0}, aboutAxis({0, 0, 1}, 20) * aboutAxis({1, 0, 0}, 30));
  c.run(3000);
  EXPECT_TRUE(box.asleep);
  EXPECT_LT(tiltFromUp(box), 0.5f);
  EXPECT_NEAR(box.position.y, 0.1f, 0.002f);
}

TEST(RigidBox, ColumnOfFiveStands) {
  Chamber c(withHalfSize(0.1f));
  for (int i = 0; i < 5; ++i) c.box({0, 0.1f + 0.2f * i, 0});
  VolumeBox& top = static_cast<VolumeBox&>(*c.world.objects.back());
  c.run(100);
  const vec3f at = top.position;
  const quatf turned = top.orientation;
  c.run(10000);
  EXPECT_LT(length(top.position - at), 0.005f);
  EXPECT_LT(angleBetween(top.orientation, turned) * 180 / kPi, 0.5f);
  EXPECT_NEAR(top.position.y, 0.9f, 0.005f);
}

TEST(RigidBox, PyramidOfThreeRowsStands) {
  Chamber c(withHalfSize(0.1f));
  const float gap = 0.01f;
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 3 - row; ++k)
      c.box({(0.2f + gap) * (k - 1 + 0.5f * row), 0.1f + 0.2f * row, 0});
  std::vector<vec3f> start;
  c.run(100);
  for (Volume* b : c.world.objects) start.push_back(b->position);
  c.run(10000);
  for (std::size_t i = 0; i < start.size(); ++i)
    EXPECT_LT(length(c.world.objects[i]->position - start[i]), 0.01f) << "box " << i;
}

// Gravity tilted by an angle from the floor's normal, in the x-y plane.
vec3f tilted(float degrees) {
  const float a = degrees * kPi / 180;
  return vec3f(std::sin(a), -std::cos(a), 0);
}

TEST(RigidBox, FrictionHoldsOnAGentleSlopeOnly) {
  struct Case {
    float tilt, friction;
    bool slides;
  } cases[] = {{20, 0.6f, false}, {45, 0.6f, true}, {20, 0, true}};
  for (const Case& k : cases) {
    Settings s = withHalfSize(0.1f);
    s.friction = k.friction;
    Chamber c(s, tilted(k.tilt));
    VolumeBox& box = c.box({0, 0.1f, 0});
    box.gravity = tilted(k.tilt);  // settled in the room's gravity already
    // Sliding, it reaches the wall 3.9 units away after about 170 steps.
    c.run(20);
    const float x = box.position.x;
    c.run(100);
    const float moved = box.position.x - x;
    if (k.slides)
      EXPECT_GT(moved, 0.05f) << k.tilt << " deg, friction " << k.friction;
    else
      EXPECT_LT(std::fabs(moved), 1e-5f) << k.tilt << " deg, friction " << k.friction;
  }
}

// The deepest overlap of two boxes (by their corners in each other) or of a
// box and a ball, over every pair of the chamber.
float deepestOverlap(const Chamber& c) {
  float deepest = 0;
  const auto& objects = c.world.objects;
  for (std::size_t i = 0; i < objects.size(); ++i)
    for (std::size_t j = 0; j < objects.size(); ++j) {
      if (i == j || objects[j]->shape != Box) continue;
      const auto& b = static_cast<const VolumeBox&>(*objects[j]);
      const float h = -b.vertices[0].x;
      mat4f inverse = b.worldTransform;  // rotation part only, transposed
      auto local = [&](const vec3f& w) {
        const vec3f d = w - b.position;
        return vec3f(dot(d, vec3f(inverse[0], inverse[1], inverse[2])),
                     dot(d, vec3f(inverse[4], inverse[5], inverse[6])),
                     dot(d, vec3f(inverse[8], inverse[9], inverse[10])));
      };
      std::vector<std::pair<vec3f, float>> probes;  // point and its radius
      if (objects[i]->shape == Box) {
        const auto& a = static_cast<const VolumeBox&>(*objects[i]);
        for (const vec3f& v : a.vertices) probes.push_back({transformPoint(a.worldTransform, v), 0});
      } else {
        probes.push_back({objects[i]->position, static_cast<const VolumeSphere&>(*objects[i]).radius});
      }
      for (const auto& p : probes) {
        const vec3f l = local(p.first);
        const float out = std::fmax(std::fabs(l.x), std::fmax(std::fabs(l.y), std::fabs(l.z))) - h;
        deepest = std::fmax(deepest, p.second - out);
      }
    }
  return deepest;
}

TEST(RigidBox, BallAndBoxStrikeBoxesWithoutPassingThrough) {
  Chamber c(withHalfSize(0.1f));
  VolumeBox& target = c.box({0, 0.1f, 0});
  VolumeBox& other = c.box({1, 0.1f, 0});
  c.run(100);
  Settings small = c.world.settings;
  small.radius = 0.05f;
  c.world.settings = small;
  // Shot before it touches the floor, whose contacts take a tenth of its
  // speed each step.
  VolumeSphere& ball = c.ball({-0.3f, 0.1f, 0});
  ball.velocity = vec3f(0.05f, 0, 0);
  // Slid 0.3 units on the floor: friction takes 0.0006 units per step off
  // its speed.
  VolumeBox& thrown = c.box({1.5f, 0.1f, 0});
  thrown.velocity = vec3f(-0.03f, 0, 0);
  float deepest = 0;
  for (int i = 0; i < 400; ++i) {
    c.run(1);
    deepest = std::fmax(deepest, deepestOverlap(c));
    ASSERT_LT(ball.position.x, target.position.x) << "the ball passed the box at step " << i;
  }
  EXPECT_GT(target.position.x, 0.02f) << "the ball did not push the box";
  EXPECT_LT(other.position.x, 0.98f) << "the thrown box did not move the other";
  EXPECT_LT(deepest, 0.05f * 0.05f) << "overlap beyond 5 % of the ball's half-size";
}

// Kinetic (linear and turning) plus potential energy of a box, per unit
// mass, with gravity's speed gain per step as the acceleration.
double energy(const PhysicsObject& box, float h, const Settings& s) {
  const double g = static_cast<double>(s.integration) * s.gravity / box.mass;
  const double v = dot(box.velocity, box.velocity);
  const double w = dot(box.angularVelocity, box.angularVelocity);
  const double inertiaPerMass = 4.0 * h * h / 6;
  return 0.5 * v + 0.5 * inertiaPerMass * w + g * box.position.y;
}

TEST(RigidBox, EnergyNeverRisesWithoutDamping) {
  Settings s = withHalfSize(0.1f);
  s.damping = 0;
  Chamber c(s);
  VolumeBox& box = c.box({0, 0.5f, 0}, aboutAxis({1, 0.3f, 0.2f}, 35));
  box.velocity = vec3f(0.01f, 0, 0.004f);
  box.angularVelocity = vec3f(0, 0.02f, 0.01f);
  c.run(1);  // gravity now fully the room's
  const double start = energy(box, 0.1f, s);
  for (int i = 0; i < 2000; ++i) {
    const double before = energy(box, 0.1f, s);
    c.run(1);
    ASSERT_LE(energy(box, 0.1f, s) - before, 1e-6 * start) << "step " << i;
  }
}

TEST(RigidBox, BouncesToAQuarterOfItsHeightWithHalfReflection) {
  Settings s = withHalfSize(0.1f);
  s.reflection = 0.5f;
  s.damping = 0;
  Chamber c(s);
  const float drop = 0.4f;
  VolumeBox& box = c.box({0, 0.1f + drop, 0});
  float lowest = 1, highest = 0;
  bool landed = false;
  for (int i = 0; i < 400; ++i) {
    c.run(1);
    if (!landed && box.velocity.y > 0) landed = true;
    if (!landed) lowest = std::fmin(lowest, box.position.y);
    if (landed && box.velocity.y < 0) break;
    if (landed) highest = std::fmax(highest, box.position.y);
  }
  const float rebound = highest - 0.1f;
  EXPECT_NEAR(rebound, 0.25f * drop, 0.2f * 0.25f * drop);
  EXPECT_LT(rebound, drop);
}

TEST(RigidBox, LandsAndRestsAcrossGravityMassAndSize) {
  struct Case {
    float gravity, mass, halfSize;
  } cases[] = {{0.5f, 10, 0.1f},      {1, 10, 0.1f},        {0.02f, 0.0025f, 0.1f},
               {0.02f, 1000, 0.1f},   {0.02f, 10, 0.005f},  {0.02f, 10, 0.5f},
               {0.02f, 0.0025f, 0.005f}, {1, 1000, 0.5f}};
  for (const Case& k : cases) {
    Settings s = withHalfSize(k.halfSize);
    s.gravity = k.gravity;
    s.mass = k.mass;
    Chamber c(s);
    VolumeBox& box = c.box({0, 2 * k.halfSize + 0.1f, 0}, aboutAxis({1, 0, 1}, 10));
    c.run(3000);
    const std::string which = "gravity " + std::to_string(k.gravity) + ", mass " +
                              std::to_string(k.mass) + ", half-size " + std::to_string(k.halfSize);
    EXPECT_TRUE(box.asleep) << which;
    EXPECT_TRUE(c.room->containsPoint(box.position.x, box.position.y, box.position.z)) << which;
    EXPECT_NEAR(box.position.y, k.halfSize, 0.05f * k.halfSize) << which;
  }
}

TEST(RigidBox, PushWakesASleepingBoxAndTheStateStopsChangingAsleep) {
  Chamber c(withHalfSize(0.1f));
  VolumeBox& box = c.box({0, 0.1f, 0});
  c.run(200);
  ASSERT_TRUE(box.asleep);
  const PhysicsObject frozen = box;
  c.run(50);
  EXPECT_EQ(std::memcmp(&frozen.position, &box.position, sizeof box.position), 0);
  EXPECT_EQ(std::memcmp(&frozen.orientation, &box.orientation, sizeof(float) * 4), 0);
  box.force = vec3f(0.2f, 0, 0);
  c.run(1);
  EXPECT_FALSE(box.asleep);
  EXPECT_GT(box.position.x, 0);
  // A setting changed wakes it as well.
  c.run(300);
  ASSERT_TRUE(box.asleep);
  Settings s = c.world.settings;
  s.friction = 0.5f;
  applySettings(c.world, s);
  EXPECT_FALSE(box.asleep);
}

}  // namespace

namespace {

// The pairs the step solves, found by a sweep along x (or, every box
// asleep, each ball against every box), against the plain search over every
// two bodies, in many random piles of boxes and balls, some asleep.
TEST(RigidBoxPairs, TheSweepFindsWhatEveryTwoBodiesWouldGive) {
  std::mt19937 rng(38);
  std::uniform_real_distribution<float> u(-1, 1);
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    Chamber c(withHalfSize(0.02f + 0.08f * (u(rng) + 1)));
    const int count = 2 + static_cast<int>(rng() % 40);
    const bool allAsleep = round % 4 == 0;
    for (int i = 0; i < count; ++i) {
      const vec3f at(0.6f * u(rng), 0.5f + 0.4f * u(rng), 0.6f * u(rng));
      Volume& b = rng() % 3 == 0 ? static_cast<Volume&>(c.ball(at)) : c.box(at);
      b.velocity = 0.02f * vec3f(u(rng), u(rng), u(rng));
      if (b.shape == Box && (allAsleep || rng() % 2 == 0)) {
        b.asleep = true;
        b.velocity = vec3f();
      }
    }
    BoxScratch scratch;
    prepareBodies(c.world, scratch);
    std::vector<bool> asleep;
    for (const Volume* b : c.world.objects) asleep.push_back(b->asleep);
    findPairs(c.world, scratch);
    // The plain search: every two bodies, not two balls, not two sleeping
    // boxes, whose reaches meet.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> plain;
    for (std::uint32_t i = 0; i < c.world.objects.size(); ++i)
      for (std::uint32_t j = i + 1; j < c.world.objects.size(); ++j) {
        const Volume& a = *c.world.objects[i];
        const Volume& b = *c.world.objects[j];
        if (a.shape == Sphere && b.shape == Sphere) continue;
        if (a.shape == Box && b.shape == Box && asleep[i] && asleep[j]) continue;
        const auto reach = [&](std::uint32_t k) {
          const SolverBody& s = scratch.bodies[k];
          return (s.box ? 1.7320508f * s.halfSize : s.halfSize) + boxReach(s);
        };
        const float r = reach(i) + reach(j);
        const vec3f d = a.position - b.position;
        if (dot(d, d) <= r * r) plain.emplace_back(i, j);
      }
    ASSERT_EQ(scratch.pairs, plain) << "round " << round;
    compared += static_cast<int>(plain.size());
  }
  EXPECT_GT(compared, 1000) << "the piles should be crowded";
}

}  // namespace

namespace {

// Bodies made inside one another are pushed apart within a few hundred
// steps, by push-outs that add no speed: none flies off.
TEST(RigidBox, BodiesMadeInsideOneAnotherArePushedApart) {
  Chamber c(withHalfSize(0.1f));
  c.box({0, 0.1f, 0});
  c.box({0.05f, 0.12f, 0.02f});
  c.box({0, 0.1f, 0});  // the very same place as the first
  Settings small = c.world.settings;
  small.radius = 0.05f;
  c.world.settings = small;
  c.ball({0.01f, 0.1f, 0});
  c.run(600);
  EXPECT_LT(deepestOverlap(c), 0.05f * 0.05f);
  for (const Volume* b : c.world.objects) {
    EXPECT_TRUE(c.room->containsPoint(b->position.x, b->position.y, b->position.z));
    EXPECT_LT(length(b->velocity), 0.01f);
  }
}

}  // namespace
