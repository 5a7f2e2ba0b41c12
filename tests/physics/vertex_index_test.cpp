// The shared vertex list of a room built through its hash table, against the
// plain search of the whole list for every vertex: the same vertices in the
// same order, bit for bit, on random rooms full of duplicated, signed-zero,
// NaN, subnormal and near-equal coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "tests/physics/fixtures.h"
#include "tests/physics/reference_step.h"

namespace {

using namespace Veruruve::Physics;
using fixtures::sameBits;

// The reference: each vertex looked for in the whole list with ==.
void plainAdd(std::vector<vec3f>& shared, const Polygon& polygon) {
  for (const vec3f& v : polygon) {
    bool found = false;
    for (const vec3f& s : shared)
      if (s == v) {
        found = true;
        break;
      }
    if (!found) shared.push_back(v);
  }
}

void expectSameList(const std::vector<vec3f>& got, const std::vector<vec3f>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(sameBits(got[i], want[i])) << what << ": vertex " << i;
}

// Computed values: the same bits, or both NaN (the sign and payload of a NaN
// depend on how the compiler ordered the operands, here or there).
bool sameNumbers(const vec3f& a, const vec3f& b) {
  const auto same = [](float x, float y) { return (x != x && y != y) || std::memcmp(&x, &y, sizeof x) == 0; };
  return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

// Coordinates that == treats specially or that lie one step apart.
float awkwardCoordinate(std::mt19937& random) {
  static const float kPool[] = {0.0f,
                                -0.0f,
                                1.0f,
                                std::nextafter(1.0f, 2.0f),
                                std::nextafter(1.0f, 0.0f),
                                -1.0f,
                                std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1e30f,
                                0.1f};
  return kPool[random() % (sizeof kPool / sizeof kPool[0])];
}

// A polygon drawn from a few pools: earlier vertices of the room (exact
// duplicates), awkward coordinates, and random ones on a coarse grid (so
// that they repeat too).
Polygon randomPolygon(std::mt19937& random, const std::vector<vec3f>& earlier, std::size_t size) {
  Polygon polygon;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned pick = random() % 8;
    if (pick < 2 && !earlier.empty()) {
      polygon.push_back(earlier[random() % earlier.size()]);
    } else if (pick < 4) {
      polygon.push_back(vec3f(awkwardCoordinate(random), awkwardCoordinate(random), awkwardCoordinate(random)));
    } else {
      const auto grid = [&] { return static_cast<float>(static_cast<int>(random() % 9) - 4) * 0.5f; };
      polygon.push_back(vec3f(grid(), grid(), grid()));
    }
  }
  return polygon;
}

// Whole rooms against the first way of building them: the same vertex list,
// faces and centre, bit for bit, faces scaled or removed between adds.
TEST(VertexIndex, SameRoomsAsThePlainSearch) {
  std::mt19937 random(2026);
  for (int room = 0; room < 300; ++room) {
    CollisionBox box, want;
    std::vector<vec3f> drawn;
    const int faces = 1 + static_cast<int>(random() % 40);
    for (int f = 0; f < faces; ++f) {
      // Mostly small faces, now and then one of hundreds of vertices, so
      // that rooms cross from the plain search to the table mid-face.
      const std::size_t size = random() % 10 == 0 ? 3 + random() % 600 : 3 + random() % 6;
      const Polygon polygon = randomPolygon(random, drawn, size);
      drawn.insert(drawn.end(), polygon.begin(), polygon.end());
      reference::addFacePlainSearch(want, polygon, static_cast<std::uint32_t>(f));
      box.addFace(polygon, static_cast<std::uint32_t>(f));
      // Now and then a change between faces, done to both alike.
      if (random() % 16 == 0) {
        box.scale(0.75f);
        want.scale(0.75f);
      } else if (random() % 16 == 0) {
        const auto face = static_cast<std::int32_t>(random() % box.collisionFaces.size());
        box.removeFace(face);
        want.removeFace(face);
      }
    }
    const std::string what = "room " + std::to_string(room);
    expectSameList(box.vertices, want.vertices, what);
    ASSERT_EQ(box.collisionFaces.size(), want.collisionFaces.size()) << what;
    for (std::size_t f = 0; f < box.collisionFaces.size(); ++f) {
      const CollisionFace &got = box.collisionFaces[f], &ref = want.collisionFaces[f];
      ASSERT_TRUE(sameNumbers(got.normal, ref.normal) && sameNumbers(got.centroid, ref.centroid))
          << what << " face " << f;
      ASSERT_EQ(got.flags, ref.flags);
      expectSameList(got.vertices, ref.vertices, what + " face " + std::to_string(f));
    }
    ASSERT_TRUE(sameNumbers(box.centre, want.centre)) << what;
  }
}

TEST(VertexIndex, FirstMetSignedZeroStays) {
  // Past the size where the table takes over.
  Polygon polygon;
  for (int i = 0; i < 100; ++i) polygon.push_back(vec3f(static_cast<float>(i), 0, 0));
  polygon.push_back(vec3f(-0.0f, 0.0f, -0.0f));  // == (0, 0, 0), already listed
  polygon.push_back(vec3f(5, -0.0f, 0));         // == (5, 0, 0)
  CollisionBox box;
  box.addFace(polygon, 0);
  ASSERT_EQ(box.vertices.size(), 100u);
  EXPECT_TRUE(sameBits(box.vertices[0], vec3f(0, 0, 0)));

  CollisionBox negativeFirst;
  Polygon reversed(polygon.rbegin(), polygon.rend());
  negativeFirst.addFace(reversed, 0);
  std::vector<vec3f> want;
  plainAdd(want, reversed);
  expectSameList(negativeFirst.vertices, want, "negative zeros first");
  // (5, -0, 0) and (-0, 0, -0) came first, and stay with their signs.
  EXPECT_TRUE(std::signbit(negativeFirst.vertices[0].y));
  EXPECT_TRUE(std::signbit(negativeFirst.vertices[1].x));
  EXPECT_TRUE(std::signbit(negativeFirst.vertices[1].z));
}

TEST(VertexIndex, NaNVerticesAreAllKept) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Polygon polygon(200, vec3f(1, nan, 2));
  CollisionBox box;
  box.addFace(polygon, 0);
  EXPECT_EQ(box.vertices.size(), 200u);
}

// Changes to the list between faces: the table must follow the scaled
// values, a copy must go on alone, and a list edited by hand is re-read.
TEST(VertexIndex, FollowsTheListAfterScaleCopyAndEdits) {
  std::mt19937 random(7);
  const auto bigFace = [&](float offset) {
    Polygon polygon;
    for (int i = 0; i < 150; ++i)
      polygon.push_back(vec3f(static_cast<float>(i % 75) + offset, static_cast<float>(i % 3), 0.25f));
    return polygon;
  };
  CollisionBox box;
  std::vector<vec3f> want;
  box.addFace(bigFace(0), 0);
  plainAdd(want, bigFace(0));

  box.scale(0.5f);
  for (vec3f& v : want) v = v * 0.5f;
  // Half of these now equal scaled vertices; none equals an unscaled one.
  const Polygon afterScale = bigFace(0.0f);
  Polygon halved;
  for (const vec3f& v : afterScale) halved.push_back(v * 0.5f);
  box.addFace(halved, 0);
  plainAdd(want, halved);
  expectSameList(box.vertices, want, "after scale");

  box.normalise();
  CollisionBox copy = box;
  std::vector<vec3f> wantCopy = copy.vertices;
  want = box.vertices;
  const Polygon more = randomPolygon(random, box.vertices, 300);
  box.addFace(more, 0);
  plainAdd(want, more);
  expectSameList(box.vertices, want, "after normalise");
  copy.addFace(bigFace(3), 0);
  plainAdd(wantCopy, bigFace(3));
  expectSameList(copy.vertices, wantCopy, "the copy");

  box.vertices.erase(box.vertices.begin(), box.vertices.begin() + 10);
  want = box.vertices;
  box.addFace(more, 0);
  plainAdd(want, more);
  expectSameList(box.vertices, want, "after an edit by hand");
}

}  // namespace
