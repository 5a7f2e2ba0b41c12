// Body storage reserved once and committed page by page, so that a body
// never moves while the world lives: arrays viewing the bodies stay valid
// when bodies are added.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "python/world.h"

using Veruruve::Physics::CollisionBox;
using Veruruve::Physics::CollisionSphere;
using Veruruve::Physics::PhysicsObject;
using Veruruve::Physics::Volume;

namespace chamber_python {
namespace {

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// Offsets of the Volume and PhysicsObject parts from the start of the object.
template <typename Body>
bool laidOutAsABall() {
  static const Body body;
  static const CollisionSphere ball;
  const auto offset = [](const auto& object, const auto* part) {
    return reinterpret_cast<const char*>(part) - reinterpret_cast<const char*>(&object);
  };
  return offset(body, static_cast<const Volume*>(&body)) == 0 &&
         offset(ball, static_cast<const Volume*>(&ball)) == 0 &&
         offset(body, static_cast<const PhysicsObject*>(&body)) ==
             offset(ball, static_cast<const PhysicsObject*>(&ball));
}

// A copy of body made at place, as the class it is.
Volume* copyInto(void* place, const Volume& body) {
  if (const auto* box = dynamic_cast<const CollisionBox*>(&body)) return new (place) CollisionBox(*box);
  return new (place) CollisionSphere(dynamic_cast<const CollisionSphere&>(body));
}

}  // namespace

BodyStorage::BodyStorage() {
  // The arrays over every body read a field at one offset from each slot's
  // start, whichever class lives there.
  if (!laidOutAsABall<CollisionBox>())
    throw std::logic_error("balls and boxes lay out their motion differently");
  // Address space only: PROT_NONE pages cost no memory and count against no
  // commit limit until they are made writable.
  reservedBytes_ = roundUp(kMaxBodies * kBodySlotBytes, pageSize());
  void* p =
      mmap(nullptr, reservedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<char*>(p);
}

BodyStorage::~BodyStorage() {
  shrink(0);
  munmap(base_, reservedBytes_);
}

std::size_t BodyStorage::indexOf(const void* body) const {
  const char* p = static_cast<const char*>(body);
  if (p < base_ || p >= base_ + count_ * kBodySlotBytes) return count_;
  const auto offset = static_cast<std::size_t>(p - base_);
  return offset % kBodySlotBytes == 0 ? offset / kBodySlotBytes : count_;
}

Volume* BodyStorage::append(const Volume& body) {
  if (count_ == kMaxBodies)
    throw WorldError(WorldError::kValue,
                     "a world holds at most " + std::to_string(kMaxBodies) + " bodies");
  const std::size_t needed = (count_ + 1) * kBodySlotBytes;
  if (needed > committedBytes_) {
    // Grown by at least a quarter, so that adding balls one by one costs
    // few system calls.
    std::size_t grown =
        roundUp(std::max(needed, committedBytes_ + committedBytes_ / 4), pageSize());
    if (grown > reservedBytes_) grown = reservedBytes_;
    if (mprotect(reinterpret_cast<char*>(base_) + committedBytes_, grown - committedBytes_,
                 PROT_READ | PROT_WRITE) != 0)
      throw std::bad_alloc();
    committedBytes_ = grown;
  }
  Volume* slot = copyInto(base_ + count_ * kBodySlotBytes, body);
  ++count_;
  return slot;
}

void BodyStorage::replace(std::size_t i, const Volume& body) {
  Volume* old = at(i);
  if (typeid(*old) == typeid(body)) {
    if (auto* box = dynamic_cast<CollisionBox*>(old))
      *box = dynamic_cast<const CollisionBox&>(body);
    else
      *dynamic_cast<CollisionSphere*>(old) = dynamic_cast<const CollisionSphere&>(body);
    return;
  }
  old->~Volume();
  copyInto(old, body);
}

void BodyStorage::shrink(std::size_t count) {
  while (count_ > count) at(--count_)->~Volume();
}

}  // namespace chamber_python
