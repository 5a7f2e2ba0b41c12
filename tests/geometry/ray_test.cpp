// Where a ray first meets a ball or a cube: front hits, misses, hits behind
// the origin, origins inside, and cubes turned so that an unturned test
// would answer wrongly.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/ray.h"

namespace {

// Turned by angle (radians) about y, then moved to centre: a body's
// worldTransform in OpenGL's column-major order.
mat4f turnedAboutY(float angle, const vec3f& centre) {
  mat4f m;
  const float c = std::cos(angle), s = std::sin(angle);
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  m[12] = centre.x;
  m[13] = centre.y;
  m[14] = centre.z;
  return m;
}

TEST(RayHitSphere, FirstMeetingOrNone) {
  const struct {
    const char* what;
    Ray ray;
    vec3f centre;
    float radius;
    bool hits;
    float distance;
  } cases[] = {
      {"straight ahead", {{0, 0, 0}, {0, 0, -1}}, {0, 0, -5}, 1, true, 4},
      {"off the axis, grazing inside", {{0.6f, 0, 0}, {0, 0, -1}}, {0, 0, -5}, 1, true, 4.2f},
      {"passing beside", {{1.5f, 0, 0}, {0, 0, -1}}, {0, 0, -5}, 1, false, 0},
      {"behind the origin", {{0, 0, 0}, {0, 0, 1}}, {0, 0, -5}, 1, false, 0},
      {"origin inside", {{0, 0, -4.5f}, {0, 0, 1}}, {0, 0, -5}, 1, true, 0},
      {"zero radius", {{0, 0, 0}, {0, 0, -1}}, {0, 0, -5}, 0, false, 0},
      {"along a slanted ray", {{0, 0, 0}, {0.6f, 0.8f, 0}}, {3, 4, 0}, 0.5f, true, 4.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float distance = -1;
    EXPECT_EQ(Ray_HitSphere(c.ray, c.centre, c.radius, &distance), c.hits);
    if (c.hits) {
      EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
  }
}

TEST(RayHitCube, FirstMeetingOrNoneInTheCubesOwnFrame) {
  const float quarter = static_cast<float>(M_PI / 4);
  const float diagonal = std::sqrt(2.0f);  // a corner of a cube of half-size 1, turned 45°
  const struct {
    const char* what;
    Ray ray;
    mat4f transform;
    float halfSize;
    bool hits;
    float distance;
  } cases[] = {
      {"a face straight ahead", {{0, 0, 0}, {0, 0, -1}}, turnedAboutY(0, {0, 0, -5}), 1, true, 4},
      {"beside an unturned cube", {{1.2f, 0, 0}, {0, 0, -1}}, turnedAboutY(0, {0, 0, -5}), 1,
       false, 0},
      // Turned 45°, its corner reaches 1.41 to the side: the same ray hits,
      // on the slanted face.
      {"beside it once turned", {{1.2f, 0, 0}, {0, 0, -1}}, turnedAboutY(quarter, {0, 0, -5}), 1,
       true, 5 - (diagonal - 1.2f)},
      {"its corner head on", {{0, 0, 0}, {0, 0, -1}}, turnedAboutY(quarter, {0, 0, -5}), 1, true,
       5 - diagonal},
      {"above it, parallel to a face", {{0, 1.5f, 0}, {0, 0, -1}}, turnedAboutY(0, {0, 0, -5}), 1,
       false, 0},
      {"behind the origin", {{0, 0, 0}, {0, 0, 1}}, turnedAboutY(0, {0, 0, -5}), 1, false, 0},
      {"origin inside", {{0.5f, 0, -5}, {1, 0, 0}}, turnedAboutY(quarter, {0, 0, -5}), 1, true, 0},
      {"a slanted ray onto an edge", {{-3, 0, -3}, {0.70710678f, 0, -0.70710678f}},
       turnedAboutY(0, {0, 0, -6}), 1, true, 2 * diagonal},
      {"zero half-size", {{0, 0, 0}, {0, 0, -1}}, turnedAboutY(0, {0, 0, -5}), 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float distance = -1;
    EXPECT_EQ(Ray_HitCube(c.ray, c.transform, c.halfSize, &distance), c.hits);
    if (c.hits) {
      EXPECT_NEAR(distance, c.distance, 1e-5f);
    }
  }
}

}  // namespace
