// Grabbing: the ray that picks a body, and the spring that pulls it.
#include <gtest/gtest.h>

#include "testbed/instruments/instruments.h"

namespace {

using Veruruve::Physics::CollisionSphere;
using Veruruve::Physics::Volume;

TEST(GrabRay, MeetsASphereWhereTheRayEntersIt) {
  const vec3f x(1, 0, 0);
  const struct {
    const char* what;
    vec3f origin, centre;
    float radius, distance;
  } cases[] = {
      {"straight ahead", vec3f(0, 0, 0), vec3f(5, 0, 0), 1, 4},
      {"grazing the edge", vec3f(0, 1, 0), vec3f(5, 0, 0), 1, 5},
      {"passing by", vec3f(0, 1.01f, 0), vec3f(5, 0, 0), 1, -1},
      {"behind the eye", vec3f(0, 0, 0), vec3f(-5, 0, 0), 1, -1},
      {"eye inside", vec3f(0, 0, 0), vec3f(0.5f, 0, 0), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(Grab_RaySphere(c.origin, x, c.centre, c.radius), c.distance);
  }
}

TEST(GrabRay, PicksTheNearestBodyInReachSkippingTheEyesOwn) {
  std::vector<Volume*> bodies;
  for (float at : {0.0f, 3.0f, 2.0f, 30.0f}) {
    auto* ball = new CollisionSphere;
    ball->radius = 0.02f;
    ball->position = vec3f(at, 0, 0);
    bodies.push_back(ball);
  }
  const vec3f x(1, 0, 0), eye(0, 0, 0);
  float distance = -7;
  // From inside: the eye's own ball is skipped; the nearer of the two wins.
  EXPECT_EQ(Grab_Pick(bodies, eye, x, kGrabReach, 0, &distance), 2);
  EXPECT_NEAR(distance, 1.98f, 1e-5f);
  // From outside, behind the ball: the ball itself is first.
  EXPECT_EQ(Grab_Pick(bodies, vec3f(-1, 0, 0), x, kGrabReach, -1, &distance), 0);
  // Beyond reach, or looking elsewhere: nothing, and distance untouched.
  distance = -7;
  EXPECT_EQ(Grab_Pick(bodies, vec3f(25, 0, 0), vec3f(0, 1, 0), kGrabReach, -1, &distance), -1);
  EXPECT_EQ(Grab_Pick(bodies, vec3f(4, 0, 0), x, kGrabReach, -1, &distance), -1);
  EXPECT_EQ(distance, -7);
  for (Volume* body : bodies) delete body;
}

TEST(GrabSpring, SettlesWithoutOvershootInAboutAQuarterSecond) {
  // The step's integration at its default share: v += F / m; x += v.
  for (float mass : {0.5f, 1.0f, 8.0f}) {
    SCOPED_TRACE(mass);
    vec3f position(0, 0, 0), velocity(0, 0, 0);
    const vec3f target(1, -2, 0.5f);
    const float start = length(target - position);
    int settled = -1;  // first step within 2% of the start offset
    for (int step = 1; step <= 60; ++step) {
      velocity += Grab_SpringForce(mass, target, position, velocity) / mass;
      position += velocity;
      const vec3f offset = target - position;
      ASSERT_GE(dot(offset, target), 0) << "overshoot at step " << step;
      if (settled < 0 && length(offset) <= 0.02f * start) settled = step;
    }
    // 0.25 s is 15.6 steps of 16 ms.
    EXPECT_GE(settled, 13);
    EXPECT_LE(settled, 18);
  }
}

}  // namespace
