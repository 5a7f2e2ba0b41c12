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

// Stands in a share that follows restitution: outside every share's range
// (0 to 1), so never a value of its own.
constexpr float kFollowsRestitution = -1.0f;

// How box bodies answer contacts: the rigid model (impulses through each
// contact's effective mass, Coulomb friction, boxes that meet balls and
// boxes and fall asleep at rest; box_solver.cpp), or the early response that
// splits a corner's velocity along its arm and integrates again after every
// corner contact, kept so that sessions recorded with it replay.
enum BoxContacts : int { kBoxContactsRigid = 0, kBoxContactsEarly = 1 };

struct Settings {
  float gravity = 0.02f;        // force per step along the blended gravity direction
  float integration = 0.5f;     // share of force/mass added to the velocity per step
  float tangential = 0.9f;      // share of tangential velocity and force a contact keeps
  // The shorthand for the three shares below: each share that was not set
  // on its own since restitution was last set is restitution.
  float restitution = 0.175f;
  float overcorrection = 1.1f;  // how far past the surface a contact pushes a body out
  float spin = 10.0f;           // a box contact's factor to angular momentum
  float damping = 0.01f;        // force := -damping x velocity after each step
  int passes = 4;               // most contact passes per step
  float mass = 10.0f;           // of every ball
  float radius = 0.02f;         // of every ball, units
  // The three shares, each kFollowsRestitution until set on its own:
  float reflection = kFollowsRestitution;  // of the normal velocity a contact reflects
  float recovery = kFollowsRestitution;    // of a face or edge contact's correction taken
                                           // off the velocity
  float transfer = kFollowsRestitution;    // of a pair's push passed on to the other sphere
  float friction = 0.6f;  // Coulomb coefficient of box contacts (rigid model)
  int boxContacts = kBoxContactsRigid;  // not a table setting: chosen per session
};

// The shares the step uses: restitution, or the share's own value when it
// was set on its own. The same float either way, in the same operation.
inline float reflectionShare(const Settings& s) {
  return s.reflection == kFollowsRestitution ? s.restitution : s.reflection;
}
inline float recoveryShare(const Settings& s) {
  return s.recovery == kFollowsRestitution ? s.restitution : s.recovery;
}
inline float transferShare(const Settings& s) {
  return s.transfer == kFollowsRestitution ? s.restitution : s.transfer;
}

inline const Settings kDefaultSettings{};

}  // namespace Tuning
}  // namespace Veruruve
