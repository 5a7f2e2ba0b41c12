// The rigid box model's solve: sequential impulses at the contact points
// through each contact's effective mass, Coulomb friction, restitution above
// a small approach speed, and push-outs made with pseudo-velocities that
// move the bodies but add no speed. The derivation is in docs/physics.md.
//
// One step, after the balls' passes: the awake boxes' forces have changed
// their velocities (boxApplyForces, Phase 1); the contacts are found at the
// poses the step began with; the velocity impulses run over the contacts
// four times per contact pass of the settings, the push-outs once per pass;
// then each awake box moves by its velocity and push, and turns.
#include "physics/box_solver.h"

#include <algorithm>
#include <cmath>

namespace Veruruve {
namespace Physics {
namespace {

// Velocity sweeps over the contacts per contact pass of the settings.
constexpr int kSweepsPerPass = 4;
// Share of an overlap (beyond the slop) the push-out takes back per step.
constexpr float kPushShare = 0.3f;
// Overlap left alone, as a share of the smaller half-size: a resting
// contact keeps touching without a push-out that would lift it each step.
constexpr float kSlopShare = 0.005f;
// Restitution only above this many times the speed gravity adds in a step:
// slower approaches are a body settling, and bouncing them would keep a
// resting box hopping.
constexpr float kBounceOverRest = 2.0f;

void tangents(const vec3f& n, vec3f* t1, vec3f* t2) {
  const float ax = n.x < 0 ? -n.x : n.x;
  *t1 = ax > 0.57735f ? normalised(vec3f(n.y, -n.x, 0)) : normalised(vec3f(0, n.z, -n.y));
  *t2 = cross(n, *t1);
}

float effectiveMass(const SolverBody& a, const SolverBody* b, const vec3f& ra, const vec3f& rb,
                    const vec3f& d) {
  const vec3f ca = cross(ra, d);
  float k = a.inverseMass + a.inverseInertia * dot(ca, ca);
  if (b) {
    const vec3f cb = cross(rb, d);
    k += b->inverseMass + b->inverseInertia * dot(cb, cb);
  }
  return k > 0 ? 1 / k : 0;
}

SolverBody* secondBody(BoxScratch& scratch, const RigidContact& c) {
  return c.second == kRoomParty ? nullptr : &scratch.bodies[c.second];
}

vec3f relativeVelocity(const RigidContact& c, const SolverBody& a, const SolverBody* b) {
  vec3f v = a.velocity + cross(a.spin, c.armFirst);
  if (b) v -= b->velocity + cross(b->spin, c.armSecond);
  return v;
}

void applyImpulse(const RigidContact& c, SolverBody& a, SolverBody* b, const vec3f& p) {
  a.velocity += a.inverseMass * p;
  a.spin += a.inverseInertia * cross(c.armFirst, p);
  if (b) {
    b->velocity -= b->inverseMass * p;
    b->spin -= b->inverseInertia * cross(c.armSecond, p);
  }
}

void prepareContact(const PhysicsWorld& world, BoxScratch& scratch, RigidContact& c) {
  const SolverBody& a = scratch.bodies[c.first];
  const SolverBody* b = secondBody(scratch, c);
  c.armFirst = c.point - world.objects[c.first]->position;
  if (b) c.armSecond = c.point - world.objects[c.second]->position;
  tangents(c.normal, &c.tangent1, &c.tangent2);
  c.normalMass = effectiveMass(a, b, c.armFirst, c.armSecond, c.normal);
  c.tangentMass1 = effectiveMass(a, b, c.armFirst, c.armSecond, c.tangent1);
  c.tangentMass2 = effectiveMass(a, b, c.armFirst, c.armSecond, c.tangent2);

  // Apart: the gap may close this step, no more. Touching or overlapping:
  // the bodies may not close further (the push-out, not the velocity, takes
  // an overlap back).
  c.target = c.separation > 0 ? -c.separation : 0;
  const float approach = -dot(relativeVelocity(c, a, b), c.normal);
  const float rest = a.restSpeed + (b ? b->restSpeed : 0);
  float smaller = a.halfSize;
  if (b && b->halfSize < smaller) smaller = b->halfSize;
  const float overlap = -c.separation - kSlopShare * smaller;
  c.pushTarget = overlap > 0 ? kPushShare * overlap : 0;
  if (approach > kBounceOverRest * rest && approach > c.separation) {
    // The bodies meet within this step, at its share separation / approach,
    // and part at reflection x approach for the rest of it: they leave at
    // that speed, and the gap at the step's end is reflection x (approach -
    // separation). The velocity takes the speed; the push-out the move to
    // the surface, -(1 + reflection) x separation, that gives that gap.
    const float reflection = Tuning::reflectionShare(world.settings);
    c.target = reflection * approach;
    c.bounces = true;
    if (c.separation > 0) c.pushTarget = -(1 + reflection) * c.separation;
  }
}

std::uint32_t memoryKey(const RigidContact& c) {
  return c.second == kRoomParty ? c.room + kMemoryRoom : c.second;
}

// The impulses the same contact had in the last step, put back as the
// solve's start. A new impact (a bounce) starts from nothing.
void warmStart(const PhysicsWorld& world, BoxScratch& scratch, RigidContact& c) {
  if (c.bounces) return;
  const std::uint32_t other = memoryKey(c);
  for (const ContactMemory& m : world.objects[c.first]->contactMemory) {
    if (m.other != other || m.feature != c.feature) continue;
    c.normalImpulse = m.normal;
    c.tangentImpulse1 = m.tangent1;
    c.tangentImpulse2 = m.tangent2;
    applyImpulse(c, scratch.bodies[c.first], secondBody(scratch, c),
                 m.normal * c.normal + m.tangent1 * c.tangent1 + m.tangent2 * c.tangent2);
    return;
  }
}

// Each solved body keeps the impulses of the contacts it was first in.
void remember(PhysicsWorld& world, const BoxScratch& scratch) {
  for (std::size_t i = 0; i < world.objects.size(); ++i)
    if (scratch.bodies[i].inverseMass > 0) world.objects[i]->contactMemory.clear();
  for (const RigidContact& c : scratch.contacts) {
    if (!(c.normalImpulse > 0) || scratch.bodies[c.first].inverseMass == 0) continue;
    ContactMemory m;
    m.other = memoryKey(c);
    m.feature = c.feature;
    m.normal = c.normalImpulse;
    m.tangent1 = c.tangentImpulse1;
    m.tangent2 = c.tangentImpulse2;
    world.objects[c.first]->contactMemory.push_back(m);
  }
}

void solveFriction(BoxScratch& scratch, RigidContact& c, float friction) {
  SolverBody& a = scratch.bodies[c.first];
  SolverBody* b = secondBody(scratch, c);
  const vec3f v = relativeVelocity(c, a, b);
  float j1 = c.tangentImpulse1 - c.tangentMass1 * dot(v, c.tangent1);
  float j2 = c.tangentImpulse2 - c.tangentMass2 * dot(v, c.tangent2);
  // Coulomb's cone: the friction impulse at most friction x the normal one.
  const float most = friction * c.normalImpulse;
  const float size = squareRoot(j1 * j1 + j2 * j2);
  if (size > most) {
    const float scale = size > 0 ? most / size : 0;
    j1 = j1 * scale;
    j2 = j2 * scale;
  }
  const float d1 = j1 - c.tangentImpulse1, d2 = j2 - c.tangentImpulse2;
  c.tangentImpulse1 = j1;
  c.tangentImpulse2 = j2;
  applyImpulse(c, a, b, d1 * c.tangent1 + d2 * c.tangent2);
}

void solveNormal(BoxScratch& scratch, RigidContact& c) {
  SolverBody& a = scratch.bodies[c.first];
  SolverBody* b = secondBody(scratch, c);
  const float vn = dot(relativeVelocity(c, a, b), c.normal);
  float j = c.normalImpulse + c.normalMass * (c.target - vn);
  if (j < 0) j = 0;
  const float d = j - c.normalImpulse;
  c.normalImpulse = j;
  applyImpulse(c, a, b, d * c.normal);
}

void solvePush(BoxScratch& scratch, RigidContact& c) {
  SolverBody& a = scratch.bodies[c.first];
  SolverBody* b = secondBody(scratch, c);
  vec3f v = a.pushVelocity + cross(a.pushSpin, c.armFirst);
  if (b) v -= b->pushVelocity + cross(b->pushSpin, c.armSecond);
  float j = c.pushImpulse + c.normalMass * (c.pushTarget - dot(v, c.normal));
  if (j < 0 && !c.bounces) j = 0;
  const vec3f p = (j - c.pushImpulse) * c.normal;
  c.pushImpulse = j;
  a.pushVelocity += a.inverseMass * p;
  a.pushSpin += a.inverseInertia * cross(c.armFirst, p);
  if (b) {
    b->pushVelocity -= b->inverseMass * p;
    b->pushSpin -= b->inverseInertia * cross(c.armSecond, p);
  }
}

// Turns a body by the angle w (radians, world axes) in one step. The
// orientation's matrix (quatf::updateMatrix), which turns the body's points,
// is the rotation of q's conjugate: for that rotation r, r' = (w r) / 2, so
// q' = conj(r') = (q conj(w)) / 2 = -(q w) / 2; then normalised.
void turn(quatf& q, const vec3f& w) {
  const quatf d = q * quatf(0, -w.x, -w.y, -w.z);
  q.w = q.w + 0.5f * d.w;
  q.x = q.x + 0.5f * d.x;
  q.y = q.y + 0.5f * d.y;
  q.z = q.z + 0.5f * d.z;
  float mag = q.magnitude();
  if (mag == INFINITY) {
    // Parts beyond about 1.8e19 overflow the sum of their squares: scaled
    // by the largest first, the turn keeps its direction instead of
    // falling to the zero quaternion.
    const float largest = std::max(std::max(std::fabs(q.w), std::fabs(q.x)),
                                   std::max(std::fabs(q.y), std::fabs(q.z)));
    q.w /= largest;
    q.x /= largest;
    q.y /= largest;
    q.z /= largest;
    mag = q.magnitude();
  }
  if (mag > 0) {
    q.w /= mag;
    q.x /= mag;
    q.y /= mag;
    q.z /= mag;
  }
}

// A solid cube's moment of inertia about any axis through its centre:
// m (2h)^2 / 6.
float cubeInertia(float mass, float h) { return mass * (4 * h * h) / 6; }

}  // namespace

void prepareBodies(const PhysicsWorld& world, BoxScratch& scratch) {
  const std::size_t count = world.objects.size();
  scratch.bodies.assign(count, SolverBody());
  const float gravity = world.settings.gravity < 0 ? -world.settings.gravity : world.settings.gravity;
  for (std::size_t i = 0; i < count; ++i) {
    const Volume& body = *world.objects[i];
    SolverBody& s = scratch.bodies[i];
    s.velocity = body.velocity;
    s.box = body.shape == Box;
    s.restSpeed = world.settings.integration * (gravity * length(body.gravity)) / body.mass;
    if (s.box) {
      s.halfSize = boxHalfSize(static_cast<const VolumeBox&>(body));
      s.spin = body.angularVelocity;
      if (body.asleep) continue;
      s.inverseMass = 1 / body.mass;
      const float inertia = cubeInertia(body.mass, s.halfSize);
      s.inverseInertia = inertia > 0 ? 1 / inertia : 0;
    } else {
      // A ball takes pushes through its centre: the ball's spin is not
      // part of its model, so a box does not turn it.
      s.halfSize = static_cast<const VolumeSphere&>(body).radius;
      s.inverseMass = 1 / body.mass;
    }
  }
}

void boxApplyForces(Volume& box, const Tuning::Settings& settings) {
  if (box.asleep) {
    if (box.force == vec3f() && box.torque == vec3f() && box.velocity == vec3f() &&
        box.angularVelocity == vec3f())
      return;
    wakeBody(box);
  }
  const float h = boxHalfSize(static_cast<const VolumeBox&>(box));
  const float inertia = cubeInertia(box.mass, h);
  box.velocity += settings.integration * (box.force / box.mass);
  if (inertia > 0) box.angularVelocity += box.torque / inertia;
  // Damping as an implicit step, v / (1 + c): it never reverses a velocity,
  // however light the box (an explicit v - c v would for c > 1).
  box.velocity = box.velocity / (1 + settings.integration * settings.damping / box.mass);
  box.angularVelocity = box.angularVelocity / (1 + settings.damping);
  box.force = vec3f();
  box.torque = vec3f();
}

void solveAndMove(PhysicsWorld& world, BoxScratch& scratch) {
  for (RigidContact& c : scratch.contacts) prepareContact(world, scratch, c);
  for (RigidContact& c : scratch.contacts) warmStart(world, scratch, c);
  const int passes = world.settings.passes;
  const float friction = world.settings.friction;
  for (int sweep = 0; sweep < passes * kSweepsPerPass; ++sweep)
    for (RigidContact& c : scratch.contacts) {
      solveFriction(scratch, c, friction);
      solveNormal(scratch, c);
    }
  for (int sweep = 0; sweep < passes; ++sweep)
    for (RigidContact& c : scratch.contacts) solvePush(scratch, c);
  remember(world, scratch);
  for (const RigidContact& c : scratch.contacts) {
    if (!(c.normalImpulse > 0)) continue;
    scratch.bodies[c.first].supported = true;
    if (c.second != kRoomParty) scratch.bodies[c.second].supported = true;
  }

  const std::size_t count = world.objects.size();
  for (std::size_t i = 0; i < count; ++i) {
    Volume& body = *world.objects[i];
    const SolverBody& s = scratch.bodies[i];
    if (s.inverseMass == 0) continue;  // asleep
    if (body.shape == Sphere) {
      // A ball keeps its own move; only a box's impulses change it here.
      if (body.velocity == s.velocity && s.pushVelocity == vec3f()) continue;
      body.velocity = s.velocity;
      body.position += s.pushVelocity;
      updateTransforms(body);
      continue;
    }
    body.velocity = s.velocity;
    body.angularVelocity = s.spin;
    body.angularMomentum = cubeInertia(body.mass, s.halfSize) * s.spin;
    body.position += s.velocity + s.pushVelocity;
    turn(body.orientation, s.spin + s.pushSpin);
    updateTransforms(body);
    noteRest(body, s);
  }
}

void stepRigidBoxes(PhysicsWorld& world) {
  thread_local BoxScratch scratch;
  prepareBodies(world, scratch);
  findPairs(world, scratch);
  prepareBodies(world, scratch);  // with the boxes the pairs woke
  findContacts(world, scratch);
  solveAndMove(world, scratch);
  for (const RigidContact& c : scratch.contacts) {
    if (c.normalImpulse <= 0 && c.pushImpulse <= 0) continue;
    Volume* other = c.second == kRoomParty ? static_cast<Volume*>(world.containers[c.room])
                                           : world.objects[c.second];
    // As a room contact's correction is taken off its body: the overlap
    // left, against the normal.
    const float overlap = c.separation < 0 ? -c.separation : 0;
    Contact shown{c.point, -overlap * c.normal, world.objects[c.first], other};
    shown.impulse = c.normalImpulse * c.normal;
    world.stepContacts.push_back(shown);
  }
}

}  // namespace Physics
}  // namespace Veruruve
