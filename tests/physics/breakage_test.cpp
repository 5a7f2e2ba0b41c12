// The watch that says when a body has left the chamber or broken: once per
// body and cause, nothing for a body never in a room, and no bit of the
// world changed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/physics.h"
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
