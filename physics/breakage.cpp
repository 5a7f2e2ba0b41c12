// The watch that says when a body has left the chamber or broken.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "physics/physics.h"

namespace Veruruve {
namespace Physics {
namespace {

// A body's marks.
constexpr std::uint8_t kReachedRoom = 1;
constexpr std::uint8_t kToldLeft = 2;
constexpr std::uint8_t kToldNotFinite = 4;
constexpr std::uint8_t kHadTurn = 8;
constexpr std::uint8_t kToldOrientationLost = 16;

bool finite(const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}
bool finite(const vec3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finite(const mat4f& m) { return finite(m.m, 16); }
bool finite(const quatf& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) &&
         finite(q.matrix);
}

// 1 for a float that is infinite or NaN (every exponent bit set), else 0:
// or-ed over a body's numbers without a branch per number.
std::uint32_t notFinite(const float* v, std::size_t n) {
  std::uint32_t any = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    any |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
  }
  return any;
}
std::uint32_t notFinite(const vec3f& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  return notFinite(xyz, 3);
}

// Whether any number a step writes of the body is not finite: the quick
// look made for every body after every step.
bool anyNotFinite(const Volume& body) {
  const quatf& q = body.orientation;
  const float turn[4] = {q.w, q.x, q.y, q.z};
  return (notFinite(body.position) | notFinite(body.velocity) | notFinite(turn, 4) |
          notFinite(q.matrix.m, 16) | notFinite(body.worldTransform.m, 16) |
          notFinite(body.angularVelocity) | notFinite(body.angularMomentum) |
          notFinite(body.force) | notFinite(body.torque) | notFinite(body.gravity)) != 0;
}

// The first of the body's numbers that is not finite; false when all are.
bool brokenPart(const Volume& body, BrokenPart* part) {
  if (!anyNotFinite(body)) return false;
  if (!finite(body.position) || !finite(body.velocity))
    *part = BrokenPart::kPositionOrVelocity;
  else if (!finite(body.orientation))
    *part = BrokenPart::kOrientation;
  else if (!finite(body.angularMomentum))
    *part = BrokenPart::kAngularMomentum;
  else if (!finite(body.angularVelocity))
    *part = BrokenPart::kAngularVelocity;
  else if (!finite(body.force) || !finite(body.torque))
    *part = BrokenPart::kForceOrTorque;
  else if (!finite(body.gravity))
    *part = BrokenPart::kGravity;
  else if (!finite(body.worldTransform))
    *part = BrokenPart::kTransform;
  else
    return false;
  return true;
}

bool isZero(const quatf& q) { return q.w == 0 && q.x == 0 && q.y == 0 && q.z == 0; }

// The length of a finite velocity. The single precision length is the one
// said when it is finite; squares beyond the float range are taken in
// double precision, and a length beyond it too gives infinity.
float speedOf(const vec3f& v) {
  const float single = length(v);
  if (std::isfinite(single)) return single;
  const double x = v.x, y = v.y, z = v.z;
  const double wide = std::sqrt(x * x + y * y + z * z);
  return wide <= FLT_MAX ? static_cast<float>(wide) : INFINITY;
}

const char* partText(BrokenPart part) {
  switch (part) {
    case BrokenPart::kPositionOrVelocity: return "position or velocity";
    case BrokenPart::kOrientation: return "orientation";
    case BrokenPart::kAngularMomentum: return "angular momentum";
    case BrokenPart::kAngularVelocity: return "angular velocity";
    case BrokenPart::kForceOrTorque: return "force or torque";
    case BrokenPart::kGravity: return "gravity";
    case BrokenPart::kTransform: return "transform";
  }
  return "state";
}

}  // namespace

void watchBreakage(BreakageWatch& watch, const PhysicsWorld& world, std::uint64_t step,
                   std::vector<BreakageNote>* out) {
  // A body taken away (a rewind to fewer bodies) takes its marks along.
  watch.marks.resize(world.objects.size(), 0);
  for (std::size_t i = 0; i < world.objects.size(); ++i) {
    const Volume& body = *world.objects[i];
    std::uint8_t& marks = watch.marks[i];
    BrokenPart part = BrokenPart::kPositionOrVelocity;
    if (brokenPart(body, &part)) {
      if (!(marks & kToldNotFinite)) {
        marks |= kToldNotFinite;
        BreakageNote note{i, step, Breakage::kNotFinite, 0};
        note.part = part;
        out->push_back(note);
      }
      continue;
    }
    if (!isZero(body.orientation)) {
      marks |= kHadTurn;
    } else if ((marks & kHadTurn || body.angularMomentum != vec3f()) &&
               !(marks & kToldOrientationLost)) {
      marks |= kToldOrientationLost;
      out->push_back({i, step, Breakage::kOrientationLost, 0});
    }
    if (!body.containerIndices.empty()) {
      marks |= kReachedRoom;
    } else if ((marks & (kReachedRoom | kToldLeft)) == kReachedRoom) {
      marks |= kToldLeft;
      out->push_back({i, step, Breakage::kLeftChamber, speedOf(body.velocity)});
    }
  }
}

std::string breakageText(const BreakageNote& note) {
  char text[160];
  const auto step = static_cast<unsigned long long>(note.step);
  if (note.cause == Breakage::kLeftChamber && std::isfinite(note.speed))
    std::snprintf(text, sizeof text,
                  "body %zu left the chamber at step %llu, at %.3g units per step", note.body,
                  step, static_cast<double>(note.speed));
  else if (note.cause == Breakage::kLeftChamber)
    std::snprintf(text, sizeof text,
                  "body %zu left the chamber at step %llu, at a speed beyond the float range",
                  note.body, step);
  else if (note.cause == Breakage::kOrientationLost)
    std::snprintf(text, sizeof text,
                  "body %zu broke at step %llu: its orientation fell to zero and no longer turns it",
                  note.body, step);
  else
    std::snprintf(text, sizeof text, "body %zu broke at step %llu: its %s is no longer finite",
                  note.body, step, partText(note.part));
  return text;
}

const char* breakageCause(Breakage cause) {
  switch (cause) {
    case Breakage::kLeftChamber: return "left the chamber";
    case Breakage::kNotFinite: return "not finite";
    case Breakage::kOrientationLost: return "orientation lost";
  }
  return "not finite";
}

}  // namespace Physics
}  // namespace Veruruve
