#include "physics/vertex_index.h"

#include <algorithm>
#include <cstring>

namespace Veruruve {
namespace Physics {
namespace {

std::uint32_t keyBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == 0x80000000u ? 0u : bits;  // -0.0 == 0.0
}

bool isNaN(const vec3f& v) { return v.x != v.x || v.y != v.y || v.z != v.z; }

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

std::size_t slotOf(const std::uint32_t key[3], std::size_t mask) {
  const std::uint64_t xy = (static_cast<std::uint64_t>(key[0]) << 32) | key[1];
  return static_cast<std::size_t>(mix(xy ^ mix(key[2] + 0x9e3779b97f4a7c15ull))) & mask;
}

// The slot holding key, or the free slot where it belongs.
VertexIndex::Slot& find(VertexIndex& index, const std::uint32_t key[3]) {
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t i = slotOf(key, mask);; i = (i + 1) & mask) {
    VertexIndex::Slot& slot = index.slots[i];
    if (slot.at == VertexIndex::kEmpty ||
        (slot.key[0] == key[0] && slot.key[1] == key[1] && slot.key[2] == key[2]))
      return slot;
  }
}

// Records vertices[at] unless an equal vertex is recorded: true when it was
// new. The table must have room for one more.
bool record(VertexIndex& index, const vec3f& v, std::size_t at) {
  if (isNaN(v)) return true;
  const std::uint32_t key[3] = {keyBits(v.x), keyBits(v.y), keyBits(v.z)};
  VertexIndex::Slot& slot = find(index, key);
  if (slot.at != VertexIndex::kEmpty) return false;
  std::memcpy(slot.key, key, sizeof key);
  slot.at = static_cast<std::uint32_t>(at);
  return true;
}

// Sizes the table for count vertices and records vertices[0, indexed).
void rebuild(VertexIndex& index, const std::vector<vec3f>& vertices, std::size_t count) {
  std::size_t size = 2 * kVertexIndexFrom;
  while (2 * size < 3 * count) size *= 2;
  index.slots.assign(size, VertexIndex::Slot{{0, 0, 0}, VertexIndex::kEmpty});
  for (std::size_t i = 0; i < index.indexed; ++i) record(index, vertices[i], i);
}

}  // namespace

void VertexIndex_Add(VertexIndex& index, std::vector<vec3f>& vertices, const std::vector<vec3f>& polygon) {
  const std::size_t most = vertices.size() + polygon.size();
  // Positions are kept in 32 bits, the last value marking a free slot.
  if (most < kVertexIndexFrom || most >= VertexIndex::kEmpty - 1) {
    VertexIndex_Clear(index);
    for (const vec3f& v : polygon) {
      bool found = false;
      for (const vec3f& s : vertices)
        if (s == v) {
          found = true;
          break;
        }
      if (!found) vertices.push_back(v);
    }
    return;
  }
  if (index.indexed != vertices.size() || index.slots.empty()) {
    index.indexed = vertices.size();
    rebuild(index, vertices, most);
  } else if (3 * most > 2 * index.slots.size()) {
    rebuild(index, vertices, most);
  }
  if (vertices.capacity() < most) vertices.reserve(std::max(most, 2 * vertices.capacity()));
  // A large face's vertices land in slots all over a table larger than the
  // caches: each slot is fetched a few vertices before it is needed.
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = index.slots.size() - 1;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    if (i + kAhead < polygon.size()) {
      const vec3f& later = polygon[i + kAhead];
      const std::uint32_t key[3] = {keyBits(later.x), keyBits(later.y), keyBits(later.z)};
      __builtin_prefetch(&index.slots[slotOf(key, mask)]);
    }
    if (record(index, polygon[i], vertices.size())) vertices.push_back(polygon[i]);
  }
  index.indexed = vertices.size();
}

void VertexIndex_Clear(VertexIndex& index) {
  std::vector<VertexIndex::Slot>().swap(index.slots);
  index.indexed = 0;
}

}  // namespace Physics
}  // namespace Veruruve
