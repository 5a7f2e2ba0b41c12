// The tunable constants of the physics step and of the balls: the record the
// step reads them from. Their names, ranges and text forms are one floor up,
// in tuning/tuning.h.
//
// With every value at its default the step computes exactly what it always
// has: each value stands where its constant stood, in the same operation.
// A velocity is in units per step, a force in units per step squared times
// mass.
#pragma once

namespace Veruruve {
namespace Tuning {

struct Settings {
  float gravity = 0.02f;        // force per step along the blended gravity direction
  float integration = 0.5f;     // share of force/mass added to the velocity per step
  float tangential = 0.9f;      // share of tangential velocity and force a contact keeps
  float restitution = 0.175f;   // share of normal velocity a contact reflects
  float overcorrection = 1.1f;  // how far past the surface a contact pushes a body out
  float spin = 10.0f;           // a box contact's factor to angular momentum
  float damping = 0.01f;        // force := -damping x velocity after each step
  int passes = 4;               // most contact passes per step
  float mass = 10.0f;           // of every ball
  float radius = 0.02f;         // of every ball, units
};

inline const Settings kDefaultSettings{};

}  // namespace Tuning
}  // namespace Veruruve
