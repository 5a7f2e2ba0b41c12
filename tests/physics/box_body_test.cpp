// Box bodies as the scene, chamber-sim and Python make them: their shape,
// what the settings do to them, and their trajectories against the plain,
// written-out step (reference::tunedStep) bit for bit in random chambers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "physics/physics.h"
#include "sandbox/sandbox.h"
#include "tests/physics/fixtures.h"
#include "tests/physics/reference_step.h"

namespace {

using namespace Veruruve::Physics;
using Veruruve::Tuning::Settings;
using fixtures::sameBits;

TEST(MakeBox, CornersInOrderOfFirstAppearanceAndPlacedAtOnce) {
  Settings s;
  s.radius = 0.25f;
  s.mass = 3;
  std::unique_ptr<CollisionBox> box(Sandbox_MakeBox(vec3f(1, 2, 3), s));
  const float h = 0.25f;
  const vec3f corners[8] = {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h},
                            {-h, h, -h},  {-h, h, h},  {h, h, h},  {h, h, -h}};
  ASSERT_EQ(box->vertices.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(sameBits(box->vertices[i], corners[i])) << i;
  ASSERT_EQ(box->collisionFaces.size(), 6u);
  for (const CollisionFace& f : box->collisionFaces) {
    EXPECT_EQ(f.flags, 0u);
    // Each face's normal points out of the cube: its centroid lies along it.
    EXPECT_GT(dot(f.normal, f.centroid), 0);
  }
  EXPECT_EQ(box->shape, Box);
  EXPECT_EQ(box->mass, 3);
  EXPECT_EQ(Sandbox_BoxHalfSize(*box), h);
  EXPECT_EQ(box->orientation.w, 1);
  EXPECT_EQ(box->orientation.x, 0);
  EXPECT_TRUE(sameBits(box->gravity, vec3f(0, -1, 0)));
  // The transform is ready for the first broad phase: the corners are where
  // the box is, not around the origin.
  EXPECT_TRUE(sameBits(transformPoint(box->worldTransform, box->vertices[6]),
                       vec3f(1 + h, 2 + h, 3 + h)));
  auto room = fixtures::room({0.9f, 1.9f, 2.9f}, {2, 3, 4});
  EXPECT_TRUE(room->overlapsVolume(box.get()));
}

TEST(MakeBox, MassReachesBoxesAndRadiusOnlyBoxesMadeAfter) {
  PhysicsWorld world;
  std::unique_ptr<CollisionSphere> ball(Sandbox_MakeBall(vec3f(), world.settings));
  std::unique_ptr<CollisionBox> box(Sandbox_MakeBox(vec3f(), world.settings));
  world.objects = {ball.get(), box.get()};
  Settings s = world.settings;
  s.mass = 7;
  s.radius = 0.05f;
  applySettings(world, s);
  EXPECT_EQ(box->mass, 7);
  EXPECT_EQ(ball->radius, 0.05f);
  EXPECT_EQ(Sandbox_BoxHalfSize(*box), 0.02f);
  EXPECT_TRUE(sameBits(box->vertices[0], vec3f(-0.02f, -0.02f, -0.02f)));
  std::unique_ptr<CollisionBox> later(Sandbox_MakeBox(vec3f(), world.settings));
  EXPECT_EQ(Sandbox_BoxHalfSize(*later), 0.05f);
  EXPECT_EQ(later->mass, 7);
}

// Under the early response, a box dropped on a floor tumbles, settles with
// its bottom face down and a ball dropped onto it falls through it to the
// floor.
TEST(BoxBody, SettlesOnTheFloorAndLetsBallsThrough) {
  PhysicsWorld world;
  world.settings.boxContacts = Veruruve::Tuning::kBoxContactsEarly;
  auto room = fixtures::room({-1, 0, -1}, {1, 1, 1});
  world.containers.push_back(room.get());
  std::unique_ptr<CollisionBox> box(Sandbox_MakeBox(vec3f(0, 0.3f, 0), world.settings));
  box->velocity = vec3f(0.004f, 0, 0.002f);
  auto ball = fixtures::ball(vec3f(0, 0.6f, 0));
  world.objects = {ball.get(), box.get()};
  for (int i = 0; i < 600; ++i) stepPhysics(world);
  EXPECT_NEAR(ball->position.y, 0.02f, 0.001f);
  EXPECT_NEAR(box->position.y, 0.02f, 0.005f);
  for (const vec3f& v : box->vertices) {
    const vec3f w = transformPoint(box->worldTransform, v);
    EXPECT_GT(w.y, -0.005f);
  }
}

// A convex prism room of n sides around the y axis, its floor on a tilted
// plane, every face wound so that its normal points inward.
std::unique_ptr<CollisionBox> prismRoom(int n, float radius, float height, float tiltX,
                                        float tiltZ, float turn, vec3f gravity) {
  std::vector<vec3f> bottom, top;
  for (int i = 0; i < n; ++i) {
    const float a = turn + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    const float x = radius * std::cos(a), z = radius * std::sin(a);
    bottom.emplace_back(x, tiltX * x + tiltZ * z, z);
    top.emplace_back(x, height, z);
  }
  auto room = std::make_unique<CollisionBox>();
  room->addFace(Polygon(bottom.rbegin(), bottom.rend()), 0);
  room->addFace(top, 0);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    room->addFace({bottom[i], bottom[j], top[j], top[i]}, 0);
  }
  room->gravity = gravity;
  return room;
}

bool sameBody(const Volume& a, const Volume& b) {
  return sameBits(a.position, b.position) && sameBits(a.velocity, b.velocity) &&
         sameBits(a.force, b.force) && sameBits(a.torque, b.torque) &&
         sameBits(a.gravity, b.gravity) && sameBits(a.angularMomentum, b.angularMomentum) &&
         sameBits(a.angularVelocity, b.angularVelocity) &&
         std::memcmp(&a.orientation, &b.orientation, sizeof(quatf)) == 0 &&
         std::memcmp(&a.worldTransform, &b.worldTransform, sizeof(mat4f)) == 0 &&
         a.containerIndices == b.containerIndices && a.mass == b.mass;
}

Settings randomSettings(std::mt19937& rng) {
  std::uniform_real_distribution<float> share(0, 1), near(0.5f, 1.5f);
  Settings s;
  s.gravity = 0.02f * near(rng);
  s.integration = 0.5f * near(rng);
  s.tangential = share(rng);
  s.restitution = share(rng);
  s.overcorrection = 1 + share(rng);
  s.spin = 20 * share(rng);
  s.damping = 0.05f * share(rng);
  s.passes = 1 + static_cast<int>(rng() % 8);
  s.mass = 10 * near(rng);
  s.radius = 0.02f * near(rng);
  return s;
}

// Two worlds over the same rooms: one stepped by stepPhysics (with the room
// index), one by the written-out reference.
struct Twin {
  std::vector<std::unique_ptr<CollisionBox>> rooms;
  std::vector<std::unique_ptr<Volume>> fast, plain;
  PhysicsWorld fastWorld, plainWorld;

  void add(bool box, vec3f at, vec3f velocity) {
    for (int k = 0; k < 2; ++k) {
      PhysicsWorld& w = k == 0 ? fastWorld : plainWorld;
      std::unique_ptr<Volume> body;
      if (box) {
        body.reset(Sandbox_MakeBox(at, w.settings));
      } else {
        body.reset(Sandbox_MakeBall(at, w.settings));
        updateTransforms(*body);
      }
      body->velocity = velocity;
      w.objects.push_back(body.get());
      (k == 0 ? fast : plain).push_back(std::move(body));
    }
  }
  // The early box response: the one the written-out reference computes.
  void apply(Settings s) {
    s.boxContacts = Veruruve::Tuning::kBoxContactsEarly;
    applySettings(fastWorld, s);
    applySettings(plainWorld, s);
  }
};

// Random rooms of three to eight sides with tilted floors, boxes and balls
// launched at their corners and edges, settings changed on the way and
// boxes made after a new radius: every body, every step, every bit.
TEST(BoxBody, RandomChambersMatchThePlainStep) {
  std::mt19937 rng(30);
  std::uniform_real_distribution<float> u(0, 1), sym(-1, 1);
  const vec3f gravities[] = {{0, -1, 0}, {1, 0, 0}, {0.6f, -0.8f, 0}, {0, 0, -1}};
  std::size_t boxContacts = 0;
  for (int round = 0; round < 60; ++round) {
    Twin twin;
    const int sides = 3 + static_cast<int>(rng() % 6);
    const float radius = 0.15f + 0.3f * u(rng);
    auto room = prismRoom(sides, radius, 0.3f + 0.4f * u(rng), 0.3f * sym(rng), 0.3f * sym(rng),
                          u(rng), gravities[rng() % 4]);
    // Corners and edge midpoints of the floor, the targets of the launches.
    std::vector<vec3f> targets;
    const std::vector<vec3f>& floor = room->collisionFaces[0].vertices;
    for (std::size_t i = 0; i < floor.size(); ++i) {
      targets.push_back(floor[i]);
      targets.push_back(0.5f * (floor[i] + floor[(i + 1) % floor.size()]));
    }
    for (PhysicsWorld* w : {&twin.fastWorld, &twin.plainWorld}) w->containers.push_back(room.get());
    twin.rooms.push_back(std::move(room));
    Settings s = round % 4 == 0 ? Settings() : randomSettings(rng);
    twin.apply(s);
    const vec3f centre(0, 0.2f, 0);
    const int bodies = 2 + static_cast<int>(rng() % 10);
    for (int i = 0; i < bodies; ++i) {
      const vec3f target = targets[rng() % targets.size()];
      const vec3f launch = (0.01f + 0.03f * u(rng)) * normalised(target - centre);
      twin.add(i % 3 != 1, centre + 0.05f * vec3f(sym(rng), sym(rng), sym(rng)), launch);
    }
    buildRoomIndex(twin.fastWorld);
    for (int step = 1; step <= 150; ++step) {
      if (step == 50 && round % 2 == 1) {
        s = randomSettings(rng);
        twin.apply(s);
        twin.add(true, centre, vec3f(0.02f * sym(rng), -0.01f, 0.02f * sym(rng)));
      }
      stepPhysics(twin.fastWorld);
      reference::tunedStep(twin.plainWorld, s);
      for (std::size_t i = 0; i < twin.fast.size(); ++i)
        ASSERT_TRUE(sameBody(*twin.fast[i], *twin.plain[i]))
            << "round " << round << " step " << step << " body " << i;
      const auto& a = twin.fastWorld.contacts;
      const auto& b = twin.plainWorld.contacts;
      ASSERT_EQ(a.size(), b.size()) << "round " << round << " step " << step;
      for (std::size_t c = 0; c < a.size(); ++c) {
        ASSERT_TRUE(sameBits(a[c].point, b[c].point));
        ASSERT_TRUE(sameBits(a[c].correction, b[c].correction));
        if (a[c].body->shape == Box) ++boxContacts;
      }
    }
  }
  EXPECT_GT(boxContacts, 2000u) << "the boxes should have hit the walls often";
}

}  // namespace
