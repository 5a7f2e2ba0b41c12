// Inside the physics module: the rigid box model's parts, shared by
// box_solver.cpp (the impulses and the move), box_contacts.cpp (which
// contacts a step solves) and box_sleep.cpp (rest), used by step.cpp.
//
// Units are those of the step: a length in world units, a velocity in units
// per step, an angular velocity in radians per step, an impulse in mass
// times units per step.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "physics/physics.h"

namespace Veruruve {
namespace Physics {

// A body as the solver sees it, by its index in world.objects.
struct SolverBody {
  vec3f velocity, spin;
  // Pseudo-velocities: they move a body out of an overlap during this step
  // only and are then dropped, so a push-out never adds speed.
  vec3f pushVelocity, pushSpin;
  float inverseMass = 0;     // 0: the body does not move in this solve
  float inverseInertia = 0;  // a solid cube's is the same about every axis
  float halfSize = 0;        // of a box; a ball's radius
  float restSpeed = 0;       // speed gravity adds in one step
  bool box = false;
  bool supported = false;  // a contact pushed it this step: it may come to rest
};

// The second party of a contact with a room.
constexpr std::uint32_t kRoomParty = 0xffffffffu;

struct RigidContact {
  std::uint32_t first = 0, second = kRoomParty;
  std::uint32_t room = 0;  // the room's index, for a contact with a room
  std::uint32_t feature = 0;  // the pair's features that made it (box_collide.h)
  vec3f point;
  vec3f normal;          // unit, from the second party toward the first
  float separation = 0;  // along the normal; negative while they overlap
  vec3f armFirst, armSecond, tangent1, tangent2;
  float normalMass = 0, tangentMass1 = 0, tangentMass2 = 0;
  float target = 0;  // least normal speed after the solve (negative: may close)
  // Pseudo-velocity that takes back part of an overlap; for a bounce that
  // starts within the step, the (negative) one that takes the body to the
  // surface first, so that it leaves from there.
  float pushTarget = 0;
  bool bounces = false;
  float normalImpulse = 0, tangentImpulse1 = 0, tangentImpulse2 = 0, pushImpulse = 0;
};

struct BoxScratch {
  std::vector<SolverBody> bodies;
  std::vector<RigidContact> contacts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (lower, higher) index
  std::vector<std::uint32_t> sweep;
  std::vector<float> sweepLow, sweepHigh;
};

// The half-size of a box body: its largest local corner coordinate.
float boxHalfSize(const VolumeBox& box);
// How far a body may travel in this step, for speculative contacts: its
// speed and the speed of its farthest corner, units.
float boxReach(const SolverBody& body);

// Phase 1 for a box under the rigid model, after gravity was blended into
// its force: the force and torque change its velocity (nothing moves yet),
// and damping slows it. A sleeping box that nothing pushes stays as it is.
void boxApplyForces(Volume& box, const Tuning::Settings& settings);

// The pairs that may touch (a box with a box or a ball, never two balls),
// in increasing order, at least one party awake; wakes a sleeping box that
// a moving body reaches.
void findPairs(PhysicsWorld& world, BoxScratch& scratch);
// The contacts of the awake boxes with their rooms and of the pairs, in a
// fixed order: every box's room contacts in body order, then the pairs'.
void findContacts(const PhysicsWorld& world, BoxScratch& scratch);

// The solver bodies of the world as it is now.
void prepareBodies(const PhysicsWorld& world, BoxScratch& scratch);
// Solves the contacts, moves the awake boxes (and the balls a box touched),
// counts their still steps and puts them to sleep.
void solveAndMove(PhysicsWorld& world, BoxScratch& scratch);

// Rest: whether a box moved slowly enough this step to count a still step.
bool boxIsStill(const SolverBody& body);
// Whether a body, before the solve, moves faster than resting on something
// would leave it (gravity's speed of one step): it wakes a sleeping box it
// reaches.
bool wakesOthers(const SolverBody& body);
// Steps in a row a box must stay still before it sleeps.
constexpr std::uint32_t kStepsToSleep = 30;
void wakeBody(PhysicsObject& body);
void noteRest(PhysicsObject& body, const SolverBody& solved);

// The whole of the rigid model's part of one step, after the balls' passes.
void stepRigidBoxes(PhysicsWorld& world);

}  // namespace Physics
}  // namespace Veruruve
