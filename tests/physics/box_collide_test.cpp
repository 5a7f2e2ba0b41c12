// Two oriented boxes: closed-form manifolds (flat, turned, overhanging,
// edge across edge, an octagon reduced to four points), separation, swapped
// bodies, ids that survive a small move, and random pairs against the
// projections of their corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A box made inside another is pushed out, never left overlapping without a
// contact: a small cube off the big one's centre leaves through the nearest
// face, by the whole distance that takes; two cubes in the same place part
// along a face normal by their full width.
TEST(BoxBox, ABoxInsideAnotherLeavesThroughTheNearestFace) {
  BoxContactManifold m;
  ASSERT_TRUE(collideBoxBox(box({0.3f, 0, 0}, {0.1f, 0.1f, 0.1f}), box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
                            &m));
  expectPoints(m, {{0.35f, 0.1f, 0.1f}, {0.35f, -0.1f, 0.1f}, {0.35f, 0.1f, -0.1f},
                   {0.35f, -0.1f, -0.1f}},
               1e-6f);
  for (int k = 0; k < m.count; ++k) {
    EXPECT_NEAR(m.points[k].depth, 0.3f, 1e-6f);
    EXPECT_TRUE(m.points[k].normal == vec3f(1, 0, 0));
  }
  const BoxShape cube = box({1, 2, 3}, {0.25f, 0.25f, 0.25f});
  ASSERT_TRUE(collideBoxBox(cube, cube, &m));
  expectPoints(m, {{1, 2.25f, 3.25f}, {1, 1.75f, 3.25f}, {1, 2.25f, 2.75f}, {1, 1.75f, 2.75f}},
               0);
  for (int k = 0; k < m.count; ++k) {
    EXPECT_EQ(m.points[k].depth, 0.5f);
    EXPECT_TRUE(m.points[k].normal == vec3f(-1, 0, 0));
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

std::multiset<std::uint32_t> ids(const BoxContactManifold& m) {
  std::multiset<std::uint32_t> out;
  for (int k = 0; k < m.count; ++k) out.insert(m.points[k].feature);
  return out;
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
    EXPECT_EQ(ids(before), ids(after));
  }
}

// Equal cubes stacked square, the top one jittering by a millionth of a unit
// or of a radian as a resting stack does: their corners coincide and cross
// the side planes back and forth, and no id changes.
TEST(BoxBox, StackedEqualCubesKeepTheirIdsThroughJitter) {
  const vec3f half(0.1f, 0.1f, 0.1f);
  const BoxShape below = box({0.5f, 0.1f, -0.5f}, half);
  const vec3f resting(0.5f, 0.2999f, -0.5f);
  BoxContactManifold square;
  ASSERT_TRUE(collideBoxBox(box(resting, half), below, &square));
  ASSERT_EQ(square.count, 4);
  const struct {
    vec3f offset;
    double turn;
  } jitters[] = {{{1e-6f, 0, 0}, 0},       {{-1e-6f, 0, 1e-6f}, 0},    {{-1e-6f, 1e-7f, -1e-6f}, 0},
                 {{0, 0, 0}, 1e-6},         {{1e-6f, 0, -1e-6f}, -1e-6}, {{0, -1e-6f, 0}, 1e-6}};
  for (const auto& j : jitters) {
    SCOPED_TRACE(testing::Message() << j.offset.toString() << " " << j.turn);
    BoxContactManifold m;
    ASSERT_TRUE(collideBoxBox(box(resting + j.offset, half, turn(kUp, j.turn)), below, &m));
    EXPECT_EQ(ids(m), ids(square));
  }
}

// Random pairs against the plain separating axis test over the corners'
// projections: they touch exactly when every one of the 15 axes overlaps,
// the chosen normal overlaps no more than the bias toward face axes allows
// over the least, and every point's two surface points lie on their boxes'
// surfaces.
TEST(BoxBox, RandomPairsAgreeWithTheCornerProjections) {
  boxes::Draw draw(3838);
  int touching = 0, single = 0;
  for (int round = 0; round < 20000; ++round) {
    const BoxShape a = draw.box(0.6f, 0.05f, 0.5f);
    const BoxShape b = draw.box(0.6f, 0.05f, 0.5f);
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
    const double largest = std::max({a.halfSize.x, a.halfSize.y, a.halfSize.z, b.halfSize.x,
                                     b.halfSize.y, b.halfSize.z});
    // A corner within a thousandth of a half-size of the reference face's
    // edge is put on the edge (so that stacked boxes keep their ids).
    const double onSurface = 1e-5 + 1e-3 * largest;
    EXPECT_GE(along, least - 1e-5);
    EXPECT_LE(along, least / 0.95 + 1e-3 * smallest + 1e-5);
    std::set<std::uint32_t> ids;
    for (int k = 0; k < m.count; ++k) {
      const BoxContactPoint& p = m.points[k];
      EXPECT_TRUE(p.normal == n);  // one normal per manifold
      EXPECT_GE(p.depth, 0);
      EXPECT_LE(p.depth, along + 1e-5);
      const vec3f onA = p.position - n * (p.depth / 2), onB = p.position + n * (p.depth / 2);
      EXPECT_NEAR(boxes::outside(a, onA), 0, onSurface);
      EXPECT_NEAR(boxes::outside(b, onB), 0, onSurface);
      // In a shallow contact the deeper of the two (a corner, or a point of
      // an edge or of a clipped face) lies inside the other box.
      if (along < smallest) {
        EXPECT_LE(std::min(boxes::outside(b, onA), boxes::outside(a, onB)), onSurface);
      }
      ids.insert(p.feature);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(m.count));
    if (m.count == 1) ++single;
  }
  EXPECT_GT(touching, 2000);
  EXPECT_GT(single, 100);  // edge contacts among them
}

// The contacts' bits over a fixed set of pairs (random pairs, and boxes
// resting on boxes turned by up to a few thousandths of a radian), as
// recorded from a build: every build the physics promises the same bits on
// (gcc or clang, -O2 or -O3 -march=native, x86-64 or aarch64) gives this
// digest. A fused multiply-add slipping into the build changes it. A
// deliberate change to the contact generation records the new digest here.
quatf unit(const quatf& q) {
  const float m = q.magnitude();
  return quatf(q.w / m, q.x / m, q.y / m, q.z / m);
}

TEST(BoxContacts, SameBitsOnEveryBuild) {
  boxes::Draw draw(2026);
  std::uint64_t digest = 14695981039346656037u;  // FNV-1a over the bytes
  const auto mix = [&digest](const void* bytes, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
      digest ^= static_cast<const unsigned char*>(bytes)[k];
      digest *= 1099511628211u;
    }
  };
  const auto record = [&mix](const BoxContactManifold& m) {
    mix(&m.count, sizeof m.count);
    for (int k = 0; k < m.count; ++k) {
      const BoxContactPoint& p = m.points[k];
      mix(&p.position, sizeof p.position);
      mix(&p.normal, sizeof p.normal);
      mix(&p.depth, sizeof p.depth);
      mix(&p.feature, sizeof p.feature);
    }
  };
  for (int round = 0; round < 4000; ++round) {
    BoxContactManifold m;
    const BoxShape a = draw.box(0.6f, 0.05f, 0.5f);
    const BoxShape b = draw.box(0.6f, 0.05f, 0.5f);
    collideBoxBox(a, b, &m);
    record(m);
    const vec3f centre = draw.vector(-0.6f, 0.6f);
    collideSphereBox(centre, draw.uniform(0.05f, 0.5f), b, &m);
    record(m);
    const float x = draw.uniform(-0.003f, 0.003f), z = draw.uniform(-0.003f, 0.003f);
    const BoxShape floor = box({0, 0, 0}, {0.1f, 0.1f, 0.1f}, unit(quatf(1, x, 0, z)));
    const float px = draw.uniform(-0.05f, 0.05f), pz = draw.uniform(-0.05f, 0.05f);
    const float spin = draw.uniform(-1, 1);
    collideBoxBox(box({px, 0.199f, pz}, {0.1f, 0.1f, 0.1f}, unit(quatf(1, 0, spin, 0))), floor, &m);
    record(m);
  }
  EXPECT_EQ(digest, 0x1bf543d7aaba0032u) << std::hex << digest;
}

}  // namespace
