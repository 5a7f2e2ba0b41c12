// The geometry checks of a chamber, and the small face helpers they share
// with the writers.
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "geometry/echo_text.h"
#include "tools/chamber-build/chamber.h"

namespace chamber {
namespace {

// Distances below this are taken as lying on a plane. Chambers are a few
// units across, and floats carry about seven digits.
constexpr float kFlat = 1e-4f;
static_assert(kFlat <= kLookupSlack, "open faces look for rooms within kFlat");

std::string Point(vec3f p) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", p.x, p.y, p.z);
  return text;
}

void CheckFace(const Face& face, std::vector<Problem>& problems) {
  const vec3f n = FaceNormal(face);
  if (n == vec3f()) {
    problems.push_back({face.line, "the first three corners of the face lie on one line, so it has no direction"});
    return;
  }
  const vec3f a = face.corners[0];
  for (const vec3f& p : face.corners)
    if (std::fabs(dot(p - a, n)) > kFlat) {
      problems.push_back({face.line, "the face is not flat: corner " + Point(p) + " is off its plane"});
      return;
    }
  const size_t count = face.corners.size();
  for (size_t i = 0; i < count; ++i) {
    const vec3f p = face.corners[i], q = face.corners[(i + 1) % count], r = face.corners[(i + 2) % count];
    if (dot(cross(q - p, r - q), n) < -kFlat * kFlat) {
      problems.push_back({face.line, "the face is not convex, or its corners cross, at corner " + Point(q)});
      return;
    }
  }
}

bool Finite(vec3f v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What the program computes from a face when it loads it (the normal, from
// the cross product that is twice the face's area, and the centroid), and
// what the checks below compute from it, must all be finite: corners that
// are each a float can still be too far apart for their differences and
// sums, and a NaN normal lets the ball through the wall. The first thing of
// the face that is not finite, or nullptr.
const char* NonFinitePart(const Room& room, const Face& face) {
  const vec3f a = face.corners[0];
  if (!std::isfinite(length(cross(face.corners[1] - a, face.corners[2] - a)))) return "area";
  const vec3f n = FaceNormal(face);
  if (!Finite(n)) return "normal";
  const vec3f c = FaceCentroid(face);
  if (!Finite(c)) return "centre";
  for (const vec3f& p : face.corners)
    if (!std::isfinite(dot(p - a, n))) return "flatness check";
  for (const Face& other : room.faces)
    for (const vec3f& p : other.corners)
      if (!std::isfinite(dot(p - c, n))) return "convexity check";
  return nullptr;
}

void CheckRoom(const Room& room, std::vector<Problem>& problems) {
  if (room.faces.empty()) {
    problems.push_back({room.line, "room " + EchoQuoted(room.name) + " has no faces"});
    return;
  }
  for (size_t i = 0; i < room.faces.size(); ++i) {
    const Face& face = room.faces[i];
    if (face.corners.size() < 3) continue;  // reported by the parser
    if (const char* part = NonFinitePart(room, face)) {
      problems.push_back({face.line, "face " + std::to_string(i + 1) + " of room " +
                                         EchoQuoted(room.name) +
                                         " is too large for single precision: its " + part +
                                         " is not finite"});
      return;
    }
  }
  const size_t before = problems.size();
  for (const Face& face : room.faces) CheckFace(face, problems);
  if (problems.size() != before) return;

  // Every corner of the room must lie on the inner side of every face. A
  // face with corners only on its outer side is wound the wrong way; one
  // with corners on both sides makes the room non-convex.
  for (const Face& face : room.faces) {
    const vec3f n = FaceNormal(face), c = FaceCentroid(face);
    const vec3f* outside = nullptr;
    bool inside = false;
    for (const Face& other : room.faces)
      for (const vec3f& p : other.corners) {
        const float d = dot(p - c, n);
        if (d < -kFlat && !outside) outside = &p;
        if (d > kFlat) inside = true;
      }
    if (outside && !inside)
      problems.push_back({face.line, "the face is wound the wrong way: list its corners counter-clockwise "
                                     "as seen from inside room " + EchoQuoted(room.name)});
    else if (outside)
      problems.push_back({face.line, "room " + EchoQuoted(room.name) + " is not convex: corner " + Point(*outside) +
                                         " lies outside the plane of this face"});
  }
  if (problems.size() != before) return;

  // Closed: every edge is shared with a face that runs it the other way.
  std::map<std::tuple<float, float, float, float, float, float>, int> edges;
  for (const Face& face : room.faces)
    for (size_t i = 0; i < face.corners.size(); ++i) {
      const vec3f a = face.corners[i], b = face.corners[(i + 1) % face.corners.size()];
      edges[{a.x, a.y, a.z, b.x, b.y, b.z}] = face.line;
    }
  for (const auto& [edge, line] : edges) {
    const auto& [ax, ay, az, bx, by, bz] = edge;
    if (!edges.count({bx, by, bz, ax, ay, az})) {
      problems.push_back({line, "room " + EchoQuoted(room.name) + " is not closed: the edge from " +
                                    Point({ax, ay, az}) + " to " + Point({bx, by, bz}) +
                                    " borders no other face of the room"});
      return;
    }
  }
}

// Whether a point on an open face of room `from` is safe: just beyond the
// face it is inside another room, or it lies on a solid face of another room
// that covers it. Only the rooms near the point can.
bool Covered(const Chamber& chamber, const RoomLookup& lookup, const Room& from, vec3f p, vec3f inward,
             std::vector<std::uint32_t>& near) {
  const vec3f beyond = p - inward * 1e-3f;
  RoomsNear(lookup, p, near);
  for (const std::uint32_t index : near) {
    const Room& room = chamber.rooms[index];
    if (&room == &from) continue;
    if (RoomContains(room, beyond)) return true;
    if (!RoomContains(room, p, kFlat)) continue;
    for (const Face& face : room.faces)
      if (!face.open && std::fabs(dot(p - FaceCentroid(face), FaceNormal(face))) < kFlat) return true;
  }
  return false;
}

}  // namespace

vec3f FaceNormal(const Face& face) {
  const vec3f a = face.corners[0], b = face.corners[1], c = face.corners[2];
  return normalised(cross(b - a, c - a));
}

vec3f FaceCentroid(const Face& face) {
  vec3f sum;
  for (const vec3f& p : face.corners) sum += p;
  return sum / static_cast<float>(face.corners.size());
}

bool RoomContains(const Room& room, vec3f p, float slack) {
  for (const Face& face : room.faces)
    if (dot(p - FaceCentroid(face), FaceNormal(face)) < -slack) return false;
  return true;
}

bool HoldsBallStart(const Chamber& chamber) {
  for (const Room& room : chamber.rooms)
    if (RoomContains(room, vec3f(0, 0.5f, 0))) return true;
  return false;
}

void CheckChamber(const Chamber& chamber, std::vector<Problem>& problems) {
  if (chamber.rooms.empty()) problems.push_back({0, "the chamber has no rooms"});
  const size_t before = problems.size();
  for (const Room& room : chamber.rooms) CheckRoom(room, problems);
  if (problems.size() != before) return;

  // Open faces: the centre and a point near each corner must lead on.
  const RoomLookup lookup = MakeRoomLookup(chamber);
  std::vector<std::uint32_t> near;
  for (const Room& room : chamber.rooms)
    for (const Face& face : room.faces) {
      if (!face.open) continue;
      const vec3f c = FaceCentroid(face), n = FaceNormal(face);
      std::vector<vec3f> samples{c};
      for (const vec3f& p : face.corners) samples.push_back(p + (c - p) * 0.1f);
      for (const vec3f& p : samples)
        if (!Covered(chamber, lookup, room, p, n, near)) {
          problems.push_back({face.line, "this open face of room " + EchoQuoted(room.name) + " leads out of every room near " +
                                             Point(p) + ": a ball would leave the chamber there"});
          break;
        }
    }
}

}  // namespace chamber
