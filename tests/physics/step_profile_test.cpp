// The step profile: what a measured step counts and times, and the totals
// and rows the front ends print. That measuring leaves the bits alone is
// checked with the plain loops (scale_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/physics/fixtures.h"

namespace {

using namespace Veruruve::Physics;

// A world that deletes its rooms and keeps its bodies alive.
struct World {
  PhysicsWorld world;
  std::vector<std::unique_ptr<Volume>> bodies;

  ~World() { destroyContainers(world); }
  void addRoom(vec3f lo, vec3f hi) { world.containers.push_back(fixtures::room(lo, hi).release()); }
  void addBall(vec3f position) {
    bodies.push_back(fixtures::ball(position));
    world.objects.push_back(bodies.back().get());
  }
  // A cube of 8 corners and 6 faces, not turning, under the early box
  // response: its corner contacts are the passes' contacts counted here.
  void addCube(vec3f position) {
    world.settings.boxContacts = Veruruve::Tuning::kBoxContactsEarly;
    auto cube = std::make_unique<CollisionBox>();
    for (const ctr::Face& f : ctr::boxRoom({-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}).faces)
      cube->addFace(f.vertices);
    cube->position = position;
    cube->orientation.w = 1;
    cube->mass = 10;
    updateTransforms(*cube);
    world.objects.push_back(cube.get());
    bodies.push_back(std::move(cube));
  }
};

std::vector<std::uint64_t> passContacts(const StepProfile& p) {
  return std::vector<std::uint64_t>(p.passContacts, p.passContacts + p.passes);
}

// The figures that do not depend on the clock, for small worlds of known
// work. Rooms put together by hand have no index: the broad phase tests
// every room for every body.
TEST(StepProfile, CountsTheWorkOfTheStep) {
  const struct {
    const char* name;
    std::function<void(World&)> make;
    std::uint64_t roomsTested, contactTests;
    std::vector<std::uint64_t> passContacts;
  } cases[] = {
      // On the floor: pass 1 tests the 6 faces and finds the floor; pass 2
      // tests them again and finds nothing.
      {"ball on the floor",
       [](World& w) {
         w.addRoom({-1, 0, -1}, {1, 1, 1});
         w.addBall({0, 0.01f, 0});
       },
       1, 12, {1, 0}},
      // In mid-air, in a second room far away: both rooms tested, the
      // faces of the one it is in once.
      {"ball in the air",
       [](World& w) {
         w.addRoom({-1, 0, -1}, {1, 1, 1});
         w.addRoom({5, 0, 5}, {6, 1, 6});
         w.addBall({0, 0.5f, 0});
       },
       2, 6, {0}},
      // Two balls overlapping in the air: 6 faces each and the pair, then
      // both again.
      {"two balls touching",
       [](World& w) {
         w.addRoom({-1, 0, -1}, {1, 1, 1});
         w.addBall({0, 0.5f, 0});
         w.addBall({0.03f, 0.5f, 0});
       },
       2, 26, {1, 0}},
      // A cube on the floor: 8 corners against 6 faces a pass; its 4 lower
      // corners meet the floor in every pass the settings allow.
      {"cube on the floor",
       [](World& w) {
         w.addRoom({-1, 0, -1}, {1, 1, 1});
         w.addCube({0, 0.049f, 0});
       },
       1, 192, {4, 4, 4, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.make(w);
    StepProfile profile;
    w.world.profile = &profile;
    stepPhysics(w.world);
    EXPECT_EQ(profile.roomsTested, c.roomsTested);
    EXPECT_EQ(profile.contactTests, c.contactTests);
    EXPECT_EQ(profile.passes, static_cast<std::uint64_t>(w.world.passes));
    EXPECT_EQ(passContacts(profile), c.passContacts);
  }
}

// Over a busy run: the phases add up to the step exactly, the contacts of
// the passes are the step's, and a step measured after an unmeasured one
// starts from zero.
TEST(StepProfile, PhasesAddUpToTheStepAndContactsToTheStepsContacts) {
  World w;
  w.addRoom({-0.15f, 0, -0.15f}, {0.15f, 1, 0.15f});
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.13f, 0.13f), h(0.02f, 0.98f);
  for (int i = 0; i < 60; ++i) {
    const vec3f at{u(rng), h(rng), u(rng)};
    w.addBall(at);
  }
  buildRoomIndex(w.world);
  StepProfile profile;
  std::uint64_t most = 0;
  for (int s = 0; s < 120; ++s) {
    w.world.profile = s % 3 == 2 ? nullptr : &profile;
    stepPhysics(w.world);
    if (!w.world.profile) continue;
    std::uint64_t phases = profile.broadPhaseNs + profile.integrationNs + profile.dampingNs;
    for (int p = 0; p < kProfilePasses; ++p) phases += profile.passNs[p];
    ASSERT_EQ(phases, profile.stepNs) << "step " << s;
    ASSERT_EQ(profile.passes, static_cast<std::uint64_t>(w.world.passes));
    const std::vector<std::uint64_t> found = passContacts(profile);
    ASSERT_EQ(std::accumulate(found.begin(), found.end(), std::uint64_t{0}),
              w.world.stepContacts.size());
    for (int p = w.world.passes; p < kProfilePasses; ++p)
      ASSERT_EQ(profile.passNs[p] + profile.passContacts[p], 0u) << "pass " << p + 1;
    // With the index, each ball tests its one room.
    ASSERT_EQ(profile.roomsTested, 60u);
    most = std::max(most, profile.passes);
  }
  EXPECT_GT(most, 2u) << "the pile should need several passes";
}

TEST(StepProfile, AWorldWithoutRoomsIsMeasuredAsAnEmptyStep) {
  World w;
  w.addBall({0, 0.5f, 0});
  StepProfile profile;
  profile.passes = 7;  // left from an earlier step
  profile.contactTests = 9;
  w.world.profile = &profile;
  stepPhysics(w.world);
  EXPECT_EQ(profile.passes, 0u);
  EXPECT_EQ(profile.contactTests, 0u);
  EXPECT_EQ(profile.broadPhaseNs + profile.integrationNs + profile.dampingNs, 0u);
}

// Settings set by hand beyond the accepted 64 passes: the later passes add
// into the last entry. A ball wider than its room meets both walls in
// every pass.
TEST(StepProfile, PassesBeyondTheRecordAddIntoItsLastEntry) {
  World w;
  w.addRoom({-0.01f, 0, -1}, {0.01f, 1, 1});
  w.addBall({0, 0.5f, 0});
  Veruruve::Tuning::Settings settings;
  settings.passes = 100;
  applySettings(w.world, settings);
  StepProfile profile;
  w.world.profile = &profile;
  stepPhysics(w.world);
  ASSERT_EQ(w.world.passes, 100);
  EXPECT_EQ(profile.passes, 100u);
  std::uint64_t contacts = 0;
  for (std::uint64_t c : profile.passContacts) contacts += c;
  EXPECT_EQ(contacts, w.world.stepContacts.size());
  for (int p = 0; p < kProfilePasses - 1; ++p) ASSERT_EQ(profile.passContacts[p], 2u) << p;
  EXPECT_EQ(profile.passContacts[kProfilePasses - 1], 2u * (100 - (kProfilePasses - 1)));
}

StepProfile step(std::uint64_t stepNs, std::vector<std::uint64_t> passNs,
                 std::vector<std::uint64_t> contacts, std::uint64_t rooms) {
  StepProfile p;
  p.stepNs = stepNs;
  p.broadPhaseNs = stepNs / 10;
  for (std::size_t i = 0; i < passNs.size(); ++i) p.passNs[i] = passNs[i];
  for (std::size_t i = 0; i < contacts.size(); ++i) p.passContacts[i] = contacts[i];
  p.passes = passNs.size();
  p.roomsTested = rooms;
  return p;
}

std::vector<std::string> names(const std::vector<ProfileRow>& rows) {
  std::vector<std::string> out;
  for (const ProfileRow& r : rows)
    out.push_back(r.name + (r.unit.empty() ? "" : " [" + r.unit + "]"));
  return out;
}

TEST(StepProfileTotals, RowsGiveNowAverageAndLargestOfEveryFigure) {
  StepProfileTotals totals;
  addStep(totals, step(1000, {300, 400}, {5, 1}, 3));
  addStep(totals, step(3000, {2000}, {2}, 1));
  const std::vector<ProfileRow> rows = profileRows(totals);
  EXPECT_EQ(names(rows), (std::vector<std::string>{
                             "step [us]", "broad phase [us]", "gravity and integration [us]",
                             "contact pass 1 [us]", "contact pass 2 [us]", "damping [us]",
                             "rooms tested", "contact tests", "contacts in pass 1",
                             "contacts in pass 2", "passes"}));
  const struct {
    std::size_t row;
    double now, average, largest;
  } expected[] = {
      {0, 3, 2, 3},           // step, microseconds
      {1, 0.3, 0.2, 0.3},     // broad phase
      {3, 2, 1.15, 2},        // pass 1
      {4, 0, 0.2, 0.4},       // pass 2: not run by the last step, counted as 0
      {6, 1, 2, 3},           // rooms tested
      {8, 2, 3.5, 5},         // contacts in pass 1
      {9, 0, 0.5, 1},         // contacts in pass 2
      {10, 1, 1.5, 2},        // passes
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(rows[e.row].name);
    EXPECT_DOUBLE_EQ(rows[e.row].now, e.now);
    EXPECT_DOUBLE_EQ(rows[e.row].average, e.average);
    EXPECT_DOUBLE_EQ(rows[e.row].largest, e.largest);
  }
}

TEST(StepProfileTotals, NoStepsGiveZerosAndNoPassRows) {
  const std::vector<ProfileRow> rows = profileRows(StepProfileTotals{});
  EXPECT_EQ(names(rows), (std::vector<std::string>{"step [us]", "broad phase [us]",
                                                   "gravity and integration [us]", "damping [us]",
                                                   "rooms tested", "contact tests", "passes"}));
  for (const ProfileRow& r : rows) EXPECT_EQ(r.now + r.average + r.largest, 0) << r.name;
}

}  // namespace
