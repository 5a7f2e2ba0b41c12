// The lookup that spares checking open faces against every room: it must
// find each room that holds, within the checks' slack, a point near the one
// asked, whatever the rooms' shapes and places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/chamber-build/chamber.h"

namespace {

using chamber::Chamber;
using chamber::Face;
using chamber::Room;

// A tetrahedron with each face wound to face into it.
Room Tetrahedron(vec3f a, vec3f b, vec3f c, vec3f d) {
  Room room;
  const vec3f corners[4] = {a, b, c, d};
  const int faces[4][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}, {1, 2, 3, 0}};
  for (const auto& f : faces) {
    Face face;
    face.corners = {corners[f[0]], corners[f[1]], corners[f[2]]};
    if (dot(cross(face.corners[1] - face.corners[0], face.corners[2] - face.corners[0]),
            corners[f[3]] - face.corners[0]) < 0)
      std::swap(face.corners[1], face.corners[2]);
    room.faces.push_back(face);
  }
  return room;
}

Room Box(vec3f lo, vec3f hi) {
  std::vector<chamber::Problem> problems;
  char text[256];
  std::snprintf(text, sizeof text, "room b\ngravity none\nbox %.9g %.9g %.9g %.9g %.9g %.9g\nend\n", lo.x, lo.y,
                lo.z, hi.x, hi.y, hi.z);
  Chamber c = chamber::ParseDescription(text, problems);
  EXPECT_TRUE(problems.empty());
  return c.rooms.at(0);
}

struct Shapes {
  std::mt19937 random{12};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  vec3f Point(float spread) { return vec3f(Uniform(-spread, spread), Uniform(-spread, spread), Uniform(-spread, spread)); }

  // Small and large boxes, tetrahedra of any shape, needles with sharp
  // corners, and rooms far from the others.
  Room Any() {
    const vec3f at = Point(random() % 10 == 0 ? 1000.0f : 40.0f);
    switch (random() % 4) {
      case 0: {
        const vec3f size(Uniform(0.01f, 3), Uniform(0.01f, 3), Uniform(0.01f, 3));
        return Box(at, at + size * (random() % 20 == 0 ? 40.0f : 1.0f));
      }
      case 1:
        return Tetrahedron(at, at + Point(2), at + Point(2), at + Point(2));
      case 2: {
        // Long and thin: corners of a few thousandths of a radian.
        const vec3f tip = at + Point(1) * 20.0f;
        const float thin = Uniform(1e-3f, 2e-2f);
        return Tetrahedron(at, at + Point(thin), at + Point(thin), tip);
      }
      default:
        return Tetrahedron(at, at + vec3f(1, 0, 0), at + vec3f(0, 1, 0), at + vec3f(0, 0, Uniform(1e-4f, 1)));
    }
  }
};

// Points in, on and around a room: corners, points on faces, and both
// pushed a little outward and inward; and points out beyond each corner,
// where the slack of a sharp corner reaches far.
std::vector<vec3f> PointsAround(const Room& room, Shapes& shapes) {
  std::vector<vec3f> points;
  vec3f centre;
  for (const Face& face : room.faces) centre += chamber::FaceCentroid(face) / static_cast<float>(room.faces.size());
  for (const vec3f& p : room.faces[0].corners)
    for (float far : {0.003f, 0.03f, 0.3f, 1.0f, 3.0f}) points.push_back(p + normalised(p - centre) * far);
  for (const Face& face : room.faces) {
    const vec3f n = chamber::FaceNormal(face), c = chamber::FaceCentroid(face);
    for (const vec3f& p : face.corners)
      for (const vec3f& q : {p, c + (p - c) * 1.001f})
        for (float out : {0.0f, 9e-4f, 2e-3f}) points.push_back(q - n * out + shapes.Point(1e-4f));
  }
  return points;
}

TEST(RoomLookup, FindsEveryRoomThatHoldsAPointNearTheOneAsked) {
  Shapes shapes;
  Chamber c;
  for (int i = 0; i < 300; ++i) c.rooms.push_back(shapes.Any());
  const chamber::RoomLookup lookup = chamber::MakeRoomLookup(c);
  EXPECT_LT(lookup.everywhere.size(), c.rooms.size() / 2);  // the grid does its part
  // The rooms tested for each point: those within ten units of it (the
  // points lie at most three units out from their rooms).
  std::vector<std::pair<vec3f, vec3f>> loose;
  for (const Room& room : c.rooms) {
    vec3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (const Face& face : room.faces)
      for (const vec3f& p : face.corners) {
        lo = vec3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = vec3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
      }
    loose.emplace_back(lo - vec3f(10, 10, 10), hi + vec3f(10, 10, 10));
  }

  std::vector<vec3f> points;
  for (const Room& room : c.rooms) {
    const std::vector<vec3f> around = PointsAround(room, shapes);
    points.insert(points.end(), around.begin(), around.end());
  }
  std::vector<std::uint32_t> near;
  std::size_t held = 0;
  for (const vec3f& p : points) {
    chamber::RoomsNear(lookup, p, near);
    ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
    // Each point and the point a step past it, as the open-face check asks.
    for (std::uint32_t r = 0; r < c.rooms.size(); ++r) {
      const auto& [lo, hi] = loose[r];
      if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) continue;
      bool holds = false;
      for (const vec3f& n : {vec3f(1, 0, 0), vec3f(0, -1, 0), normalised(vec3f(1, 1, -1))}) {
        const vec3f q = p - n * 1e-3f;
        holds = holds || chamber::RoomContains(c.rooms[r], q) ||
                chamber::RoomContains(c.rooms[r], q, chamber::kLookupSlack);
      }
      holds = holds || chamber::RoomContains(c.rooms[r], p, chamber::kLookupSlack);
      if (!holds) continue;
      ++held;
      ASSERT_TRUE(std::binary_search(near.begin(), near.end(), r))
          << "room " << r << " holds (" << p.x << ", " << p.y << ", " << p.z << ") but is not near it";
    }
  }
  EXPECT_GT(held, points.size() / 2);
}

TEST(RoomLookup, RoomsWithoutBoundsAreFoundEverywhere) {
  Chamber c;
  c.rooms.push_back(Box(vec3f(0, 0, 0), vec3f(1, 1, 1)));
  c.rooms.push_back(Box(vec3f(-3e38f, 0, 0), vec3f(3e38f, 1, 1)));  // its size overflows
  c.rooms.push_back(Tetrahedron(vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(1, 1, 0)));  // flat
  c.rooms.push_back(Box(vec3f(5, 5, 5), vec3f(6, 6, 6)));
  std::vector<std::uint32_t> near;
  chamber::RoomsNear(chamber::MakeRoomLookup(c), vec3f(1e30f, -1e30f, 0), near);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{1, 2}));
  chamber::RoomsNear(chamber::MakeRoomLookup(c), vec3f(0.5f, 0.5f, 0.5f), near);
  EXPECT_EQ(near, (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace
