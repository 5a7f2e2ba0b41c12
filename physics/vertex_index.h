// The hash table that finds a vertex in a room's shared vertex list by its
// coordinates (vertex_index.cpp): each CollisionBox holds one, and addFace
// uses it (box.cpp).
//
// The list holds every distinct vertex of the room's faces in order of first
// appearance, "distinct" meaning not == in all three coordinates. The table
// decides exactly what == decides: it keys each vertex by the bits of its
// coordinates with -0.0 taken as 0.0 (equal to it, so the one met first
// stays in the list), and never finds a vertex with a NaN coordinate (equal
// to nothing, so each is appended). Building a room of N vertices then takes
// time in N, where searching the whole list for each takes time in N².
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector.h"

namespace Veruruve {
namespace Physics {

struct VertexIndex {
  struct Slot {
    std::uint32_t key[3];  // coordinate bits, -0.0 as 0.0
    std::uint32_t at;      // position in the vertex list; kEmpty: a free slot
  };
  static constexpr std::uint32_t kEmpty = 0xffffffffu;
  // Open addressing with linear probing; a power of two in size, at most
  // two thirds full. Empty while the list and the face being added hold
  // fewer than kVertexIndexFrom vertices together.
  std::vector<Slot> slots;
  // The table holds vertices[0, indexed) of the list it was built for; any
  // other length means the list was changed elsewhere, and it is rebuilt.
  std::size_t indexed = 0;
};

// Below this many vertices (the list and the face being added) the list is
// searched from the start: as fast, and a room of a few faces carries no
// table.
constexpr std::size_t kVertexIndexFrom = 64;

// Appends each vertex of polygon, in order, to vertices unless a vertex == to
// it is already there.
void VertexIndex_Add(VertexIndex& index, std::vector<vec3f>& vertices, const std::vector<vec3f>& polygon);
// Forgets the table (after the vertices were moved or scaled, or to give
// back its memory once a room is built); the next add rebuilds it.
void VertexIndex_Clear(VertexIndex& index);

}  // namespace Physics
}  // namespace Veruruve
