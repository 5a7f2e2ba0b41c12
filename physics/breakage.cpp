// The watch that says when a body has left the chamber or broken.
#include <cmath>
#include <cstdio>

#include "physics/physics.h"

namespace Veruruve {
namespace Physics {
namespace {

// A body's marks.
constexpr std::uint8_t kReachedRoom = 1;
constexpr std::uint8_t kToldLeft = 2;
constexpr std::uint8_t kToldNotFinite = 4;

bool finite(const vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void watchBreakage(BreakageWatch& watch, const PhysicsWorld& world, std::uint64_t step,
                   std::vector<BreakageNote>* out) {
  // A body taken away (a rewind to fewer bodies) takes its marks along.
  watch.marks.resize(world.objects.size(), 0);
  for (std::size_t i = 0; i < world.objects.size(); ++i) {
    const Volume& body = *world.objects[i];
    std::uint8_t& marks = watch.marks[i];
    if (!finite(body.position) || !finite(body.velocity)) {
      if (!(marks & kToldNotFinite)) {
        marks |= kToldNotFinite;
        out->push_back({i, step, Breakage::kNotFinite, 0});
      }
      continue;
    }
    if (!body.containerIndices.empty()) {
      marks |= kReachedRoom;
    } else if ((marks & (kReachedRoom | kToldLeft)) == kReachedRoom) {
      marks |= kToldLeft;
      out->push_back({i, step, Breakage::kLeftChamber, length(body.velocity)});
    }
  }
}

std::string breakageText(const BreakageNote& note) {
  char text[160];
  if (note.cause == Breakage::kLeftChamber)
    std::snprintf(text, sizeof text,
                  "body %zu left the chamber at step %llu, at %.3g units per step", note.body,
                  static_cast<unsigned long long>(note.step), static_cast<double>(note.speed));
  else
    std::snprintf(text, sizeof text,
                  "body %zu broke at step %llu: its position or velocity is no longer finite",
                  note.body, static_cast<unsigned long long>(note.step));
  return text;
}

const char* breakageCause(Breakage cause) {
  return cause == Breakage::kLeftChamber ? "left the chamber" : "not finite";
}

}  // namespace Physics
}  // namespace Veruruve
