// The three shares restitution stands for: each in its own place of the
// contact responses, and the bounce they give a dropped ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "physics/physics.h"
#include "tests/physics/fixtures.h"
#include "tests/physics/reference_step.h"

namespace {

using namespace Veruruve::Physics;
using Veruruve::Tuning::Settings;
using fixtures::sameBits;

// The floor contact of the worked example (velocity (0.01, -0.02, 0), the
// ball 0.001 into the floor): the normal speed 0.02 is reflected, the depth
// 0.001 recovered as outward speed.
TEST(Shares, FloorContactReflectsAndRecoversEachByItsOwnShare) {
  struct Case {
    float restitution, reflection, recovery;  // a share below 0 follows restitution
    float vy;                                 // 0.02 reflection + 0.001 recovery
  };
  const Case cases[] = {
      {0.175f, -1, -1, 0.003675f},
      {0.175f, 0.9f, -1, 0.018175f},
      {0.175f, -1, 0.9f, 0.0044f},
      {0.5f, 0.0f, -1, 0.0005f},
      {0.5f, -1, 0.0f, 0.01f},
  };
  for (const Case& c : cases) {
    Settings s;
    s.restitution = c.restitution;
    if (c.reflection >= 0) s.reflection = c.reflection;
    if (c.recovery >= 0) s.recovery = c.recovery;
    auto room = fixtures::room({-1, 0, -1}, {1, 1, 1});
    auto b = fixtures::ball({0, 0.019f, 0});
    b->velocity = vec3f(0.01f, -0.02f, 0);
    ContactInfo contact;
    ASSERT_TRUE(testSphereFace(*b, *room, room->collisionFaces[2], &contact, s));
    respondSphere(*b, contact.normal, contact.correction, s);
    EXPECT_NEAR(b->velocity.y, c.vy, 1e-8f) << c.reflection << " " << c.recovery;
    EXPECT_EQ(b->velocity.x, 0.009f);
  }
}

// Two spheres meeting head on: each passes the transfer share of its push
// on to the other, whatever the restitution.
TEST(Shares, PairPassesOnTheTransferShare) {
  for (float transfer : {0.0f, 0.175f, 0.6f, 1.0f}) {
    Settings s;
    s.restitution = 0.3f;
    s.transfer = transfer;
    auto o = fixtures::ball({0.03f, 0.5f, 0});
    auto p = fixtures::ball({0, 0.5f, 0});
    o->velocity = vec3f(-0.01f, 0, 0);
    ContactInfo contact;
    ASSERT_TRUE(testSphereSphere(*o, *p, &contact, s));
    respondPair(*o, *p, contact.normal, contact.correction, s);
    EXPECT_EQ(p->velocity.x, transfer * -0.01f) << transfer;
    EXPECT_EQ(o->velocity.x, 0);
  }
}

// A ball dropped from rest at y = 0.5 onto the floor of a plain box room,
// stepped by the step and by the written-out reference, bit for bit; the
// heights of the first bounces.
std::vector<float> bouncePeaks(const Settings& s, int steps) {
  auto room = fixtures::room({-1, 0, -1}, {1, 2, 1});
  auto fast = fixtures::ball({0, 0.5f, 0});
  auto plain = fixtures::ball({0, 0.5f, 0});
  PhysicsWorld fastWorld, plainWorld;
  fastWorld.containers.push_back(room.get());
  plainWorld.containers.push_back(room.get());
  fastWorld.objects.push_back(fast.get());
  plainWorld.objects.push_back(plain.get());
  fastWorld.settings = s;
  std::vector<float> peaks;
  float before = fast->velocity.y;
  for (int step = 0; step < steps; ++step) {
    stepPhysics(fastWorld);
    reference::tunedStep(plainWorld, s);
    EXPECT_TRUE(sameBits(fast->position, plain->position) &&
                sameBits(fast->velocity, plain->velocity))
        << "step " << step;
    if (before > 0 && fast->velocity.y <= 0) peaks.push_back(fast->position.y);
    before = fast->velocity.y;
  }
  return peaks;
}

// Up to 0.9 the bounces stay below the drop, the first three falling as
// the reflection takes a tenth of the speed each time; the position
// corrections add a little height later, never up to the drop.
TEST(Shares, ReflectionAloneUpTo09NeverBouncesAboveTheDrop) {
  for (float reflection : {0.5f, 0.8f, 0.9f}) {
    Settings s;
    s.reflection = reflection;
    const std::vector<float> peaks = bouncePeaks(s, 3000);
    ASSERT_GE(peaks.size(), 3u);
    for (std::size_t i = 0; i < peaks.size(); ++i)
      EXPECT_LT(peaks[i], 0.5f) << "reflection " << reflection << ", bounce " << i;
    if (reflection != 0.9f) continue;
    EXPECT_NEAR(peaks[0], 0.45f, 0.005f);
    EXPECT_NEAR(peaks[1], 0.37f, 0.005f);
    EXPECT_NEAR(peaks[2], 0.29f, 0.005f);
  }
}

// Where the energy comes from: restitution 0.8 as the shorthand (recovery
// 0.8 with reflection 0.8) climbs above the drop, where reflection 0.8 with
// the default recovery falls away.
TEST(Shares, TheShorthandPumpsWhereReflectionAloneDoesNot) {
  Settings shorthand;
  shorthand.restitution = 0.8f;
  const std::vector<float> pumped = bouncePeaks(shorthand, 900);
  ASSERT_FALSE(pumped.empty());
  EXPECT_GT(*std::max_element(pumped.begin(), pumped.end()), 0.5f)
      << "the peaks rise above the drop";
  Settings reflection;
  reflection.reflection = 0.8f;
  const std::vector<float> peaks = bouncePeaks(reflection, 900);
  ASSERT_FALSE(peaks.empty());
  EXPECT_LT(*std::max_element(peaks.begin(), peaks.end()), 0.5f);
}

}  // namespace
