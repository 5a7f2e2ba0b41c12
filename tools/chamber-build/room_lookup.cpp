// Finding the rooms near a point without testing every room: a grid of
// cells over generous bounds of the rooms. Open faces are checked against
// the rooms near them only, so a chamber of N rooms is checked in time
// about N rather than N².
#include <algorithm>
#include <cmath>

#include "tools/chamber-build/chamber.h"

namespace chamber {
namespace {

// The cells a room may cover before it is tested with every point instead.
constexpr double kMostCells = 64;

struct Bounds {
  double lo[3], hi[3];
};

// A box holding every point p for which RoomContains(room, p, slack) can be
// true with slack up to kLookupSlack, with its float rounding; false when
// no such box is known (a room too flat or not finite), so that the room
// is tested everywhere.
//
// With c a point inside the room at least r from each face plane, the room
// widened by s (each plane moved out by s) lies inside the room scaled about
// c by 1 + s / r: scaling moves each plane out by s / r times its distance
// from c, at least r. The box is then the corners' box scaled so, with s
// covering the slack, corners up to a little off their planes and rounding.
bool LookupBounds(const Room& room, Bounds& bounds) {
  double c[3] = {0, 0, 0};
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const Face& face : room.faces) {
    const vec3f centroid = FaceCentroid(face);
    c[0] += centroid.x;
    c[1] += centroid.y;
    c[2] += centroid.z;
    for (const vec3f& p : face.corners) {
      const double q[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], q[i]);
        hi[i] = std::max(hi[i], q[i]);
      }
    }
  }
  if (room.faces.empty()) return false;
  double size = 0;
  for (int i = 0; i < 3; ++i) {
    c[i] /= static_cast<double>(room.faces.size());
    size = std::max(size, hi[i] - lo[i]);
  }
  double r = INFINITY;
  for (const Face& face : room.faces) {
    const vec3f n = FaceNormal(face), f = FaceCentroid(face);
    r = std::min(r, (c[0] - f.x) * n.x + (c[1] - f.y) * n.y + (c[2] - f.z) * n.z);
  }
  if (!std::isfinite(size) || !(size > 0) || !(r > 1e-6 * size)) return false;
  const double s = 4 * kLookupSlack + 1e-3 * size;
  const double k = 1 + s / r;
  for (int i = 0; i < 3; ++i) {
    bounds.lo[i] = c[i] + k * (lo[i] - c[i]) - s;
    bounds.hi[i] = c[i] + k * (hi[i] - c[i]) + s;
  }
  return std::isfinite(bounds.lo[0] + bounds.lo[1] + bounds.lo[2] + bounds.hi[0] + bounds.hi[1] + bounds.hi[2]);
}

// The cell of a coordinate; false when it is too far for the grid.
bool CellOf(double value, double cell, std::int64_t& index) {
  const double at = std::floor(value / cell);
  if (!(std::fabs(at) < 1e6)) return false;
  index = static_cast<std::int64_t>(at);
  return true;
}

std::uint64_t CellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
  // 21 bits a coordinate, enough for the million cells each way CellOf allows.
  const auto bits = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (bits(x) << 42) | (bits(y) << 21) | bits(z);
}

}  // namespace

RoomLookup MakeRoomLookup(const Chamber& chamber) {
  RoomLookup lookup;
  std::vector<Bounds> bounds(chamber.rooms.size());
  std::vector<bool> bounded(chamber.rooms.size());
  std::vector<double> sizes;
  for (std::size_t i = 0; i < chamber.rooms.size(); ++i) {
    bounded[i] = LookupBounds(chamber.rooms[i], bounds[i]);
    if (bounded[i]) {
      const Bounds& b = bounds[i];
      sizes.push_back(std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]}));
    }
  }
  // Cells the size of a middling room: most rooms cover a few.
  if (!sizes.empty()) {
    std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
    lookup.cell = sizes[sizes.size() / 2];
  }
  for (std::size_t i = 0; i < chamber.rooms.size(); ++i) {
    const auto room = static_cast<std::uint32_t>(i);
    std::int64_t lo[3], hi[3];
    bool gridded = bounded[i] && lookup.cell > 0;
    for (int a = 0; gridded && a < 3; ++a)
      gridded = CellOf(bounds[i].lo[a], lookup.cell, lo[a]) && CellOf(bounds[i].hi[a], lookup.cell, hi[a]);
    if (gridded) {
      const double cells = static_cast<double>(hi[0] - lo[0] + 1) * static_cast<double>(hi[1] - lo[1] + 1) *
                           static_cast<double>(hi[2] - lo[2] + 1);
      gridded = cells <= kMostCells;
    }
    if (!gridded) {
      lookup.everywhere.push_back(room);
      continue;
    }
    for (std::int64_t x = lo[0]; x <= hi[0]; ++x)
      for (std::int64_t y = lo[1]; y <= hi[1]; ++y)
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) lookup.cells[CellKey(x, y, z)].push_back(room);
  }
  return lookup;
}

void RoomsNear(const RoomLookup& lookup, vec3f p, std::vector<std::uint32_t>& rooms) {
  rooms = lookup.everywhere;
  std::int64_t x, y, z;
  if (lookup.cell > 0 && CellOf(p.x, lookup.cell, x) && CellOf(p.y, lookup.cell, y) && CellOf(p.z, lookup.cell, z)) {
    const auto found = lookup.cells.find(CellKey(x, y, z));
    if (found != lookup.cells.end()) rooms.insert(rooms.end(), found->second.begin(), found->second.end());
  }
  std::sort(rooms.begin(), rooms.end());
}

}  // namespace chamber
