// Two oriented boxes: closed-form manifolds (flat, turned, overhanging,
// edge across edge, an octagon reduced to four points), separation, swapped
// bodies, ids that survive a small move, and random pairs against the
// projections of their corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/physics/box_shapes.h"

namespace {

using namespace Veruruve::Physics;
using boxes::box;
using boxes::turn;

const float kRoot2 = std::sqrt(2.0f);
const vec3f kUp(0, 1, 0);

// Each wanted point matches one contact point within tolerance, and there
// are as many of each.
void expectPoints(const BoxContactManifold& m, const std::vector<vec3f>& want, float tolerance) {
  ASSERT_EQ(m.count, static_cast<int>(want.size()));
  std::vector<bool> used(want.size(), false);
  for (int k = 0; k < m.count; ++k) {
    const vec3f& p = m.points[k].position;
    bool matched = false;
    for (std::size_t w = 0; w < want.size() && !matched; ++w)
      if (!used[w] && length(p - want[w]) <= tolerance) used[w] = matched = true;
    EXPECT_TRUE(matched) << "unexpected point " << p.toString();
  }
}

float smallestDepth(const BoxContactManifold& m) {
  float d = INFINITY;
  for (int k = 0; k < m.count; ++k) d = std::min(d, m.points[k].depth);
  return d;
}

struct Case {
  std::string name;
  BoxShape a, b;
  vec3f normal;  // from b toward a
  float depth;   // of every point
  std::vector<vec3f> points;
  float tolerance;
};

// A quarter-size cube sinking 1/128 into the top of a slab (half 1 x 0.5 x
// 1, top at y = 0.5): every number is exact in binary, and so is the result.
constexpr float kSunk = 0.0078125f;
constexpr float kMidway = 0.5f - kSunk / 2;

std::vector<Case> closedForm() {
  const vec3f quarter(0.25f, 0.25f, 0.25f);
  const BoxShape slab = box({0, 0, 0}, {1, 0.5f, 1});
  const float c = 0.25f * kRoot2;  // a turned quarter cube's corner from its axis
  // Edge across edge: a rests on an edge along z at x = 0.05, b on an edge
  // along x at z = -0.03, 0.01 into each other.
  const BoxShape onEdgeAlongZ = box({0.05f, 2 * c - 0.01f, 0}, quarter, turn({0, 0, 1}, M_PI / 4));
  const BoxShape onEdgeAlongX = box({0, 0, -0.03f}, quarter, turn({1, 0, 0}, M_PI / 4));
  return {
      {"flat", box({0, 0.5f + 0.25f - kSunk, 0}, quarter), slab, kUp, kSunk,
       {{-0.25f, kMidway, -0.25f}, {0.25f, kMidway, -0.25f}, {0.25f, kMidway, 0.25f},
        {-0.25f, kMidway, 0.25f}},
       0},
      {"turned 45 degrees on a face", box({0, 0.5f + 0.25f - kSunk, 0}, quarter, turn(kUp, M_PI / 4)),
       slab, kUp, kSunk,
       {{c, kMidway, 0}, {-c, kMidway, 0}, {0, kMidway, c}, {0, kMidway, -c}},
       1e-6f},
      {"overhanging the slab's edge", box({0.9f, 0.5f + 0.25f - kSunk, 0}, quarter), slab, kUp,
       kSunk,
       {{0.65f, kMidway, -0.25f}, {1, kMidway, -0.25f}, {1, kMidway, 0.25f}, {0.65f, kMidway, 0.25f}},
       1e-6f},
      {"edge across edge", onEdgeAlongZ, onEdgeAlongX, kUp, 0.01f, {{0.05f, c - 0.005f, -0.03f}},
       1e-6f},
  };
}

TEST(BoxBox, ClosedFormManifolds) {
  for (const Case& c : closedForm()) {
    SCOPED_TRACE(c.name);
    BoxContactManifold m;
    ASSERT_TRUE(collideBoxBox(c.a, c.b, &m));
    expectPoints(m, c.points, c.tolerance);
    std::set<std::uint32_t> ids;
    for (int k = 0; k < m.count; ++k) {
      const BoxContactPoint& p = m.points[k];
      EXPECT_NEAR(p.depth, c.depth, c.tolerance);
      EXPECT_NEAR(p.normal.x, c.normal.x, c.tolerance);
      EXPECT_NEAR(p.normal.y, c.normal.y, c.tolerance);
      EXPECT_NEAR(p.normal.z, c.normal.z, c.tolerance);
      ids.insert(p.feature);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(m.count));
  }
}

// Swapping the bodies turns the normal round and keeps points and depths.
TEST(BoxBox, SwappingTheBoxesFlipsTheNormalAndKeepsThePoints) {
  for (const Case& c : closedForm()) {
    SCOPED_TRACE(c.name);
    BoxContactManifold m, swapped;
    ASSERT_TRUE(collideBoxBox(c.a, c.b, &m));
    ASSERT_TRUE(collideBoxBox(c.b, c.a, &swapped));
    std::vector<vec3f> points;
    for (int k = 0; k < m.count; ++k) points.push_back(m.points[k].position);
    expectPoints(swapped, points, 1e-6f);
    for (int k = 0; k < swapped.count; ++k) {
      EXPECT_LE(length(swapped.points[k].normal + m.points[0].normal), 1e-6f);
      EXPECT_NEAR(swapped.points[k].depth, m.points[0].depth, 1e-6f);
    }
  }
}

// Twice the area of the convex hull of four points in the y = const plane,
// whatever their order: the largest of the three ways to join them.
double quadArea(const vec3f* p[4]) {
  const auto twice = [](const vec3f& a, const vec3f& b, const vec3f& c, const vec3f& d) {
    // Shoelace over a, b, c, d in x and z.
    const vec3f q[4] = {a, b, c, d};
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += q[k].x * q[(k + 1) % 4].z - q[(k + 1) % 4].x * q[k].z;
    return std::fabs(sum);
  };
  return std::max({twice(*p[0], *p[1], *p[2], *p[3]), twice(*p[0], *p[2], *p[1], *p[3]),
                   twice(*p[0], *p[1], *p[3], *p[2])});
}

// A cube turned 45° on one of its size clips to a regular octagon; the four
// points kept span as much area as any four of its corners.
TEST(BoxBox, AnOctagonKeepsTheFourPointsOfLargestArea) {
  const vec3f quarter(0.25f, 0.25f, 0.25f);
  const BoxShape a = box({0, 0.5f - kSunk, 0}, quarter, turn(kUp, M_PI / 4));
  const BoxShape b = box({0, 0, 0}, quarter);
  BoxContactManifold m;
  ASSERT_TRUE(collideBoxBox(a, b, &m));
  ASSERT_EQ(m.count, 4);
  // The octagon: the square |x|, |z| <= 1/4 cut by |x| + |z| <= sqrt(2)/4,
  // midway between b's top at 1/4 and a's bottom below it.
  const float cut = 0.25f * kRoot2 - 0.25f, y = 0.25f - kSunk / 2;
  std::vector<vec3f> octagon;
  for (const float sx : {-1.0f, 1.0f})
    for (const float sz : {-1.0f, 1.0f}) {
      octagon.push_back({sx * 0.25f, y, sz * cut});
      octagon.push_back({sx * cut, y, sz * 0.25f});
    }
  double best = 0;
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j)
      for (int k = j + 1; k < 8; ++k)
        for (int l = k + 1; l < 8; ++l) {
          const vec3f* q[4] = {&octagon[i], &octagon[j], &octagon[k], &octagon[l]};
          best = std::max(best, quadArea(q));
        }
  const vec3f* kept[4] = {&m.points[0].position, &m.points[1].position, &m.points[2].position,
                          &m.points[3].position};
  EXPECT_NEAR(quadArea(kept), best, 1e-6);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(m.points[k].depth, kSunk, 1e-6f);
    bool corner = false;
    for (const vec3f& o : octagon) corner = corner || length(o - m.points[k].position) < 1e-6f;
    EXPECT_TRUE(corner) << m.points[k].position.toString();
  }
}

TEST(BoxBox, SeparatedBoxesGiveNoContact) {
  const vec3f quarter(0.25f, 0.25f, 0.25f);
  const float c = 0.25f * kRoot2;
  const struct {
    const char* name;
    BoxShape a, b;
  } cases[] = {
      {"above, along a face of the first", box({0, 0.501f, 0}, quarter), box({0, 0, 0}, quarter)},
      {"beside, along a face of the second", box({0.2f, 0.2f, 0}, quarter, turn(kUp, 0.3)),
       box({0.8f, 0.1f, 0}, quarter)},
      // Both boxes stand on an edge, crossed, 0.01 apart: every face axis
      // overlaps, only the edges' cross product separates them.
      {"edge over edge", box({0, 2 * c + 0.01f, 0}, quarter, turn({0, 0, 1}, M_PI / 4)),
       box({0, 0, 0}, quarter, turn({1, 0, 0}, M_PI / 4))},
      {"not a number", box({NAN, 0, 0}, quarter), box({0, 0, 0}, quarter)},
      {"a size not a number", box({0, 0, 0}, {NAN, 0.25f, 0.25f}), box({0, 0, 0}, quarter)},
      {"an infinite size", box({0, 0, 0}, {INFINITY, 0.25f, 0.25f}), box({0, 0, 0}, quarter)},
  };
  for (const auto& c : cases) {
    BoxContactManifold m;
    m.count = 2;
    EXPECT_FALSE(collideBoxBox(c.a, c.b, &m)) << c.name;
    EXPECT_EQ(m.count, 0) << c.name;
    EXPECT_FALSE(collideBoxBox(c.b, c.a, &m)) << c.name;
  }
  // Faces just touching: contact, at depth 0.
  BoxContactManifold m;
  ASSERT_TRUE(collideBoxBox(box({0, 0.5f, 0}, quarter), box({0, 0, 0}, quarter), &m));
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(smallestDepth(m), 0);
}

// A warm-started solver finds its points again by id: a small slide and
// turn of a resting box, or of crossed edges, keeps every id.
TEST(BoxBox, FeatureIdsSurviveASmallMove) {
  for (const Case& c : closedForm()) {
    SCOPED_TRACE(c.name);
    BoxContactManifold before, after;
    ASSERT_TRUE(collideBoxBox(c.a, c.b, &before));
    BoxShape moved = box(c.a.centre + vec3f(0.002f, -0.0001f, 0.001f), c.a.halfSize);
    const quatf nudge = turn(normalised({0.3f, 1, 0.2f}), 2e-4);
    for (int k = 0; k < 3; ++k) {
      quatf q = nudge;
      q.updateMatrix();
      moved.axes[k] = transformPoint(q.matrix, c.a.axes[k]);
    }
    ASSERT_TRUE(collideBoxBox(moved, c.b, &after));
    std::multiset<std::uint32_t> was, is;
    for (int k = 0; k < before.count; ++k) was.insert(before.points[k].feature);
    for (int k = 0; k < after.count; ++k) is.insert(after.points[k].feature);
    EXPECT_EQ(was, is);
  }
}

// Random pairs against the plain separating axis test over the corners'
// projections: they touch exactly when every one of the 15 axes overlaps,
// the chosen normal overlaps no more than the bias toward face axes allows
// over the least, and every point's two surface points lie on their boxes'
// surfaces.
TEST(BoxBox, RandomPairsAgreeWithTheCornerProjections) {
  std::mt19937 random(3838);
  std::uniform_real_distribution<float> size(0.05f, 0.5f), place(-0.6f, 0.6f);
  int touching = 0, single = 0;
  for (int round = 0; round < 20000; ++round) {
    const BoxShape a = box({place(random), place(random), place(random)},
                           {size(random), size(random), size(random)}, boxes::randomTurn(random));
    const BoxShape b = box({place(random), place(random), place(random)},
                           {size(random), size(random), size(random)}, boxes::randomTurn(random));
    SCOPED_TRACE(testing::Message() << "round " << round);
    const double least = boxes::leastOverlap(a, b);
    BoxContactManifold m;
    const bool found = collideBoxBox(a, b, &m);
    if (std::fabs(least) < 1e-5) continue;  // too close to call in single precision
    ASSERT_EQ(found, least > 0);
    if (!found) continue;
    ++touching;
    ASSERT_GE(m.count, 1);
    ASSERT_LE(m.count, 4);
    const vec3f n = m.points[0].normal;
    EXPECT_NEAR(length(n), 1, 1e-6);
    const double along = boxes::overlapAlong(a, b, n);
    const double smallest = std::min({a.halfSize.x, a.halfSize.y, a.halfSize.z, b.halfSize.x,
                                      b.halfSize.y, b.halfSize.z});
    EXPECT_GE(along, least - 1e-5);
    EXPECT_LE(along, least / 0.95 + 1e-3 * smallest + 1e-5);
    std::set<std::uint32_t> ids;
    for (int k = 0; k < m.count; ++k) {
      const BoxContactPoint& p = m.points[k];
      EXPECT_TRUE(p.normal == n);  // one normal per manifold
      EXPECT_GE(p.depth, 0);
      EXPECT_LE(p.depth, along + 1e-5);
      const vec3f onA = p.position - n * (p.depth / 2), onB = p.position + n * (p.depth / 2);
      EXPECT_NEAR(boxes::outside(a, onA), 0, 1e-5);
      EXPECT_NEAR(boxes::outside(b, onB), 0, 1e-5);
      // In a shallow contact the deeper of the two (a corner, or a point of
      // an edge or of a clipped face) lies inside the other box.
      if (along < smallest) {
        EXPECT_LE(std::min(boxes::outside(b, onA), boxes::outside(a, onB)), 1e-5);
      }
      ids.insert(p.feature);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(m.count));
    if (m.count == 1) ++single;
  }
  EXPECT_GT(touching, 2000);
  EXPECT_GT(single, 100);  // edge contacts among them
}

}  // namespace
