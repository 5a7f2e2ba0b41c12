// The watch that says when a body has left the chamber or broken: once per
// body and cause, nothing for a body never in a room, and no bit of the
// world changed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <memory>
#include <vector>

#include "physics/physics.h"
#include "sandbox/sandbox.h"
#include "tests/physics/fixtures.h"

namespace {

using namespace Veruruve::Physics;

struct Bodies {
  PhysicsWorld world;
  std::vector<std::unique_ptr<CollisionSphere>> balls;
  explicit Bodies(int n) {
    for (int i = 0; i < n; ++i) {
      balls.push_back(fixtures::ball({0, 0.5f, 0}));
      world.objects.push_back(balls.back().get());
    }
  }
};

// Each body's rooms and numbers, step by step, as the step would leave
// them: the notes said after each.
TEST(Breakage, ToldOncePerBodyAndCause) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Bodies b(4);
  CollisionSphere &inside = *b.balls[0], &leaves = *b.balls[1], &never = *b.balls[2],
                  &breaks = *b.balls[3];
  BreakageWatch watch;
  std::vector<BreakageNote> notes;
  const auto after = [&](std::uint64_t step) {
    notes.clear();
    watchBreakage(watch, b.world, step, &notes);
    return notes;
  };

  inside.containerIndices = leaves.containerIndices = breaks.containerIndices = {0};
  EXPECT_TRUE(after(1).empty());
  leaves.containerIndices.clear();
  leaves.velocity = vec3f(0, 3, 4);
  breaks.velocity = vec3f(0, inf, 0);
  ASSERT_EQ(after(2).size(), 2u);
  EXPECT_EQ(notes[0].body, 1u);
  EXPECT_EQ(notes[0].cause, Breakage::kLeftChamber);
  EXPECT_EQ(breakageText(notes[0]), "body 1 left the chamber at step 2, at 5 units per step");
  EXPECT_EQ(notes[1].body, 3u);
  EXPECT_EQ(notes[1].cause, Breakage::kNotFinite);
  EXPECT_EQ(breakageText(notes[1]),
            "body 3 broke at step 2: its position or velocity is no longer finite");
  // Told once: out of the rooms and broken on later steps says nothing more,
  // nor does a broken body out of the rooms count as one that left.
  breaks.containerIndices.clear();
  breaks.position = vec3f(nan, 0, 0);
  for (std::uint64_t step = 3; step < 10; ++step) EXPECT_TRUE(after(step).empty()) << step;
  // Back in a room and out again: the same cause is not told twice.
  leaves.containerIndices = {0};
  EXPECT_TRUE(after(10).empty());
  leaves.containerIndices.clear();
  EXPECT_TRUE(after(11).empty());
  // The other cause is told too.
  leaves.position = vec3f(inf, 0, 0);
  ASSERT_EQ(after(12).size(), 1u);
  EXPECT_EQ(notes[0].body, 1u);
  EXPECT_EQ(notes[0].cause, Breakage::kNotFinite);
  EXPECT_TRUE(never.containerIndices.empty()) << "the body never in a room was never told";
}

TEST(Breakage, ASpeedIsWrittenToThreeDigits) {
  BreakageNote note;
  note.body = 3;
  note.step = 818;
  note.speed = 13.4629f;
  EXPECT_EQ(breakageText(note), "body 3 left the chamber at step 818, at 13.5 units per step");
  note.speed = 0.000123456f;
  EXPECT_EQ(breakageText(note), "body 3 left the chamber at step 818, at 0.000123 units per step");
}

// Speeds whose length is beyond single precision, though each component
// is finite: said as they are, or as beyond the float range.
TEST(Breakage, SpeedsBeyondTheFloatSquaresAreSaidAsTheyAre) {
  struct Case {
    vec3f velocity;
    const char* text;
  } cases[] = {
      {{0, 3, 4}, "body 0 left the chamber at step 2, at 5 units per step"},
      {{1.7e37f, 0, 0}, "body 0 left the chamber at step 2, at 1.7e+37 units per step"},
      {{-2e38f, 2e38f, 0}, "body 0 left the chamber at step 2, at 2.83e+38 units per step"},
      {{3e38f, 3e38f, 3e38f},
       "body 0 left the chamber at step 2, at a speed beyond the float range"},
  };
  for (const Case& c : cases) {
    Bodies b(1);
    BreakageWatch watch;
    std::vector<BreakageNote> notes;
    b.balls[0]->containerIndices = {0};
    watchBreakage(watch, b.world, 1, &notes);
    b.balls[0]->containerIndices.clear();
    b.balls[0]->velocity = c.velocity;
    watchBreakage(watch, b.world, 2, &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(breakageText(notes[0]), c.text);
  }
}

// Every number a step writes is watched, not only position and velocity:
// the first one broken is named.
TEST(Breakage, EveryNumberTheStepWritesIsWatched) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::function<void(CollisionSphere&)> breakIt;
    const char* text;
  } cases[] = {
      {[&](CollisionSphere& v) { v.position.z = nan; }, "its position or velocity"},
      {[&](CollisionSphere& v) { v.velocity.x = -inf; }, "its position or velocity"},
      {[&](CollisionSphere& v) { v.orientation.y = nan; }, "its orientation"},
      {[&](CollisionSphere& v) { v.orientation.matrix[5] = inf; }, "its orientation"},
      {[&](CollisionSphere& v) { v.angularMomentum.x = inf; }, "its angular momentum"},
      {[&](CollisionSphere& v) { v.angularVelocity.y = nan; }, "its angular velocity"},
      {[&](CollisionSphere& v) { v.force.z = inf; }, "its force or torque"},
      {[&](CollisionSphere& v) { v.torque.x = nan; }, "its force or torque"},
      {[&](CollisionSphere& v) { v.gravity.y = -inf; }, "its gravity"},
      {[&](CollisionSphere& v) { v.worldTransform[13] = nan; }, "its transform"},
  };
  for (const Case& c : cases) {
    Bodies b(2);
    b.balls[1]->orientation = quatf(1, 0, 0, 0);
    c.breakIt(*b.balls[1]);
    BreakageWatch watch;
    std::vector<BreakageNote> notes;
    watchBreakage(watch, b.world, 7, &notes);
    ASSERT_EQ(notes.size(), 1u) << c.text;
    EXPECT_EQ(notes[0].cause, Breakage::kNotFinite);
    EXPECT_EQ(breakageText(notes[0]),
              std::string("body 1 broke at step 7: ") + c.text + " is no longer finite");
  }
}

// A box spun or turned beyond the float range, in real steps of the early
// box response: its orientation turns NaN, or falls to the zero quaternion
// (the magnitude it is divided by overflows), and the watch says so at that
// step. Its position and velocity stay finite throughout. (The rigid model
// renormalises the orientation from its largest part, and keeps it whole.)
TEST(Breakage, ABoxWhoseOrientationBreaksIsTold) {
  struct Case {
    std::function<void(CollisionBox&)> breakIt;
    Breakage cause;
    const char* text;
  } cases[] = {
      {[](CollisionBox& box) { box.orientation = quatf(3e23f, 0, 0, 0); }, Breakage::kNotFinite,
       "body 1 broke at step 1: its orientation is no longer finite"},
      {[](CollisionBox& box) { box.angularMomentum = vec3f(3e38f, 3e38f, 3e38f); },
       Breakage::kOrientationLost,
       "body 1 broke at step 1: its orientation fell to zero and no longer turns it"},
  };
  for (const Case& c : cases) {
    auto room = fixtures::room({-1, 0, -1}, {1, 1, 1});
    Bodies b(1);
    b.world.settings.boxContacts = Veruruve::Tuning::kBoxContactsEarly;
    b.world.containers.push_back(room.get());
    std::unique_ptr<CollisionBox> box(Sandbox_MakeBox({0.5f, 0.5f, 0}, b.world.settings));
    b.world.objects.push_back(box.get());
    c.breakIt(*box);
    BreakageWatch watch;
    std::vector<BreakageNote> notes;
    stepPhysics(b.world);
    watchBreakage(watch, b.world, 1, &notes);
    ASSERT_EQ(notes.size(), 1u) << c.text;
    EXPECT_EQ(notes[0].cause, c.cause);
    EXPECT_EQ(breakageText(notes[0]), c.text);
    EXPECT_TRUE(std::isfinite(box->position.y) && std::isfinite(box->velocity.y));
    for (std::uint64_t step = 2; step < 5; ++step) {  // told once
      stepPhysics(b.world);
      watchBreakage(watch, b.world, step, &notes);
    }
    EXPECT_EQ(notes.size(), 1u);
    b.world.containers.clear();
  }
  // The rigid model's turn keeps the huge orientation's direction.
  auto room = fixtures::room({-1, 0, -1}, {1, 1, 1});
  Bodies b(1);
  b.world.containers.push_back(room.get());
  std::unique_ptr<CollisionBox> box(Sandbox_MakeBox({0.5f, 0.5f, 0}, b.world.settings));
  b.world.objects.push_back(box.get());
  box->orientation = quatf(3e23f, 0, 0, 0);
  stepPhysics(b.world);
  EXPECT_EQ(box->orientation.w, 1.0f);
  EXPECT_EQ(box->orientation.x, 0.0f);
  b.world.containers.clear();
}

// A body made not rotated and never spun (the zero quaternion the objects
// start with) has lost nothing.
TEST(Breakage, AZeroOrientationNeverTurnedIsNoBreakage) {
  Bodies b(1);
  b.balls[0]->orientation = quatf();
  BreakageWatch watch;
  std::vector<BreakageNote> notes;
  watchBreakage(watch, b.world, 1, &notes);
  EXPECT_TRUE(notes.empty());
  b.balls[0]->orientation = quatf(1, 0, 0, 0);
  watchBreakage(watch, b.world, 2, &notes);
  b.balls[0]->orientation = quatf();
  watchBreakage(watch, b.world, 3, &notes);
  ASSERT_EQ(notes.size(), 1u) << "turned before, zero now";
  EXPECT_EQ(notes[0].cause, Breakage::kOrientationLost);
  EXPECT_STREQ(breakageCause(notes[0].cause), "orientation lost");
}

// A ball fast enough to pass through the ceiling between two steps, in a
// real step: told at the first step that finds it in no room.
TEST(Breakage, ABallThroughTheCeilingLeavesTheChamber) {
  auto room = fixtures::room({-1, 0, -1}, {1, 1, 1});
  Bodies b(1);
  b.world.containers.push_back(room.get());
  b.balls[0]->velocity = vec3f(0, 20, 0);
  BreakageWatch watch;
  std::vector<BreakageNote> notes;
  for (std::uint64_t step = 1; step <= 5; ++step) {
    stepPhysics(b.world);
    watchBreakage(watch, b.world, step, &notes);
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].step, 2u);
  EXPECT_NEAR(notes[0].speed, 20, 0.1f);
  b.world.containers.clear();
}

}  // namespace
