// A sphere against an oriented box: every face, edge and corner region, a
// centre inside, and random pairs against the box's corners.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "tests/physics/box_shapes.h"

namespace {

using namespace Veruruve::Physics;
using boxes::box;
using boxes::turn;

// An off-axis, off-origin box with three different half-sizes.
BoxShape tilted() {
  return box({0.5f, -0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, turn(normalised({1, 2, 3}), 0.7));
}

vec3f at(const BoxShape& b, double x, double y, double z) {
  const double local[3] = {x, y, z};
  double w[3];
  boxes::toWorld(b, local, w);
  return {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
}

void expectNear(const vec3f& got, const vec3f& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Each of the 26 regions around the box (6 faces, 12 edges, 8 corners): a
// sphere of radius 0.1 whose centre lies 0.04 from the nearest box point
// overlaps by 0.06 along the direction from that point, and one 0.12 away
// does not touch.
TEST(SphereBox, EveryFaceEdgeAndCornerRegion) {
  const BoxShape b = tilted();
  const double h[3] = {0.3, 0.2, 0.1};
  const float radius = 0.1f;
  std::set<std::uint32_t> ids;
  for (int region = 0; region < 27; ++region) {
    const int s[3] = {region % 3 - 1, region / 3 % 3 - 1, region / 9 - 1};
    const int nonzero = (s[0] != 0) + (s[1] != 0) + (s[2] != 0);
    if (nonzero == 0) continue;
    const double root = std::sqrt(static_cast<double>(nonzero));
    for (const double distance : {0.04, 0.12}) {
      double centre[3], surface[3];
      for (int k = 0; k < 3; ++k) {
        surface[k] = s[k] * h[k];
        centre[k] = s[k] * (h[k] + distance / root);
      }
      const vec3f c = at(b, centre[0], centre[1], centre[2]);
      BoxContactManifold m;
      const bool touching = collideSphereBox(c, radius, b, &m);
      SCOPED_TRACE(testing::Message() << "region " << s[0] << s[1] << s[2] << " at " << distance);
      if (distance > radius) {
        EXPECT_FALSE(touching);
        EXPECT_EQ(m.count, 0);
        continue;
      }
      ASSERT_TRUE(touching);
      ASSERT_EQ(m.count, 1);
      const BoxContactPoint& p = m.points[0];
      EXPECT_NEAR(p.depth, 0.06, 1e-6);
      const vec3f normal = at(b, s[0] / root, s[1] / root, s[2] / root) - b.centre;
      expectNear(p.normal, normal, 2e-6f, "normal");
      const vec3f onBox = at(b, surface[0], surface[1], surface[2]);
      expectNear(p.position, (onBox + (c - normal * radius)) * 0.5f, 1e-6f, "position");
      ids.insert(p.feature);
    }
  }
  EXPECT_EQ(ids.size(), 26u);  // one id per region
}

// A centre inside leaves through the nearest face, keeping that face's id;
// the depth counts the radius and how far the centre lies under the face.
TEST(SphereBox, CentreInsideLeavesThroughTheNearestFace) {
  const BoxShape b = tilted();
  const double h[3] = {0.3, 0.2, 0.1};
  const float radius = 0.05f;
  for (int axis = 0; axis < 3; ++axis)
    for (const int sign : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << "axis " << axis << " sign " << sign);
      double inside[3], beyond[3];
      for (int k = 0; k < 3; ++k) {
        // 0.01 under the face, well away from the other faces.
        inside[k] = k == axis ? sign * (h[k] - 0.01) : -0.3 * h[k];
        beyond[k] = k == axis ? sign * (h[k] + 0.01) : -0.3 * h[k];
      }
      BoxContactManifold in, out;
      ASSERT_TRUE(collideSphereBox(at(b, inside[0], inside[1], inside[2]), radius, b, &in));
      ASSERT_TRUE(collideSphereBox(at(b, beyond[0], beyond[1], beyond[2]), radius, b, &out));
      EXPECT_NEAR(in.points[0].depth, 0.06, 1e-6);
      EXPECT_NEAR(out.points[0].depth, 0.04, 1e-6);
      expectNear(in.points[0].normal, b.axes[axis] * static_cast<float>(sign), 0, "normal");
      expectNear(in.points[0].normal, out.points[0].normal, 1e-6f, "same normal outside");
      EXPECT_EQ(in.points[0].feature, out.points[0].feature);
    }
  // At the very centre of a cube every face is as near: the lowest axis,
  // the positive face.
  const BoxShape cube = box({1, 2, 3}, {0.5f, 0.5f, 0.5f});
  BoxContactManifold m;
  ASSERT_TRUE(collideSphereBox({1, 2, 3}, 0.25f, cube, &m));
  expectNear(m.points[0].normal, {1, 0, 0}, 0, "normal");
  EXPECT_EQ(m.points[0].depth, 0.75f);
  expectNear(m.points[0].position, {1.125f, 2, 3}, 0, "position");
}

TEST(SphereBox, NoRadiusOrNoNumberNeverTouches) {
  const BoxShape b = box({0, 0, 0}, {1, 1, 1});
  const struct {
    vec3f centre;
    float radius;
  } cases[] = {{{0, 0, 0}, 0},    {{0, 0, 0}, -1},  {{0, 0, 0}, NAN},
               {{NAN, 0, 0}, 1},  {{1.5f, 0, NAN}, 1}, {{INFINITY, 0, 0}, 1}};
  for (const auto& c : cases) {
    BoxContactManifold m;
    m.count = 3;
    EXPECT_FALSE(collideSphereBox(c.centre, c.radius, b, &m)) << c.centre.toString();
    EXPECT_EQ(m.count, 0);
  }
  BoxContactManifold m;
  EXPECT_FALSE(collideSphereBox({0, 0, 0}, 1, box({NAN, 0, 0}, {1, 1, 1}), &m));
  EXPECT_FALSE(collideSphereBox({0, 0, 0}, 1, box({0, 0, 0}, {INFINITY, INFINITY, INFINITY}), &m));
}

// Random boxes and spheres against the plain reference: the sphere touches
// when its centre lies within a radius of the box (distance worked out in
// double from the centre's box coordinates), and a contact's depth is the
// radius plus the reach of the box's corners along the normal past the
// centre, its box point on the box's surface and its sphere point on the
// sphere.
TEST(SphereBox, AgreesWithTheBoxCornersOnRandomPairs) {
  std::mt19937 random(38);
  std::uniform_real_distribution<float> size(0.02f, 0.5f), place(-1, 1);
  int touching = 0;
  for (int round = 0; round < 20000; ++round) {
    const BoxShape b = box({place(random), place(random), place(random)},
                           {size(random), size(random), size(random)}, boxes::randomTurn(random));
    const vec3f centre(place(random), place(random), place(random));
    const float radius = size(random);
    const vec3f r = centre - b.centre;
    const double local[3] = {dot(r, b.axes[0]), dot(r, b.axes[1]), dot(r, b.axes[2])};
    const double h[3] = {b.halfSize.x, b.halfSize.y, b.halfSize.z};
    double squared = 0;
    for (int k = 0; k < 3; ++k) {
      const double beyond = std::fmax(std::fabs(local[k]) - h[k], 0.0);
      squared += beyond * beyond;
    }
    const double distance = std::sqrt(squared);
    BoxContactManifold m;
    const bool found = collideSphereBox(centre, radius, b, &m);
    SCOPED_TRACE(testing::Message() << "round " << round);
    if (std::fabs(distance - radius) < 1e-5) continue;  // too close to call in single precision
    ASSERT_EQ(found, distance < radius);
    if (!found) continue;
    ++touching;
    const BoxContactPoint& p = m.points[0];
    EXPECT_NEAR(length(p.normal), 1, 1e-6);
    const double reach = boxes::project(b, p.normal).high;
    const double along = dot(centre, p.normal);
    EXPECT_NEAR(p.depth, radius + reach - along, 2e-6);
    EXPECT_NEAR(boxes::outside(b, p.position + p.normal * (p.depth / 2)), 0, 2e-6);
    EXPECT_NEAR(length(p.position - p.normal * (p.depth / 2) - centre), radius, 2e-6);
  }
  EXPECT_GT(touching, 1000);  // the cases reach contacts, not only misses
}

}  // namespace
