// Integration, transforms and the fixed step over a world.
#include <chrono>
#include <cstring>

#include "physics/box_solver.h"
#include "physics/physics.h"
#include "physics/pass_visits.h"
#include "physics/sphere_grid.h"

namespace Veruruve {
namespace Physics {
namespace {

// Gravity blended from the body's candidate rooms: the mean of its own
// direction and every candidate's unit direction. Rooms whose direction is
// not exactly of unit length (no gravity, or a bad file) are left out. The
// gravity setting is the force per step along that mean.
void blendGravity(const PhysicsWorld& world, Volume& body) {
  if (body.containerIndices.empty()) return;
  vec3f sum = body.gravity;
  float n = 1;
  for (std::uint32_t k : body.containerIndices) {
    const CollisionBox& room = *world.containers[k];
    const vec3f& g = room.gravity;
    if (g == vec3f() || length(g) != 1.0f) continue;
    sum += transformPoint(room.worldTransform, g);
    n += 1;
  }
  const vec3f average = sum / n;
  body.force += world.settings.gravity * average;
  body.gravity = average;
}

// Candidate rooms of the body, and its gravity blended with theirs. Returns
// the rooms tested.
std::size_t broadPhase(const PhysicsWorld& world, Volume& body) {
  body.containerIndices.clear();
  const std::size_t tested = findRooms(world, body, &body.containerIndices);
  blendGravity(world, body);
  return tested;
}

// A box body under the rigid model: it moves in stepRigidBoxes, not in the
// passes.
bool rigidBox(const PhysicsWorld& world, const Volume& body) {
  return body.shape == Box && world.settings.boxContacts == Tuning::kBoxContactsRigid;
}

// A sleeping box stays asleep, and costs nothing, unless a push, a torque
// or a velocity was given to it since its last step.
bool stillAsleep(Volume& body) {
  if (!body.asleep) return false;
  if (body.force == vec3f() && body.torque == vec3f() && body.velocity == vec3f() &&
      body.angularVelocity == vec3f())
    return true;
  wakeBody(body);
  return false;
}

// Phase 1 for one body: gravity and the move of a ball or of a box under
// the early response; a rigid box's forces change its velocity only.
void moveBody(PhysicsWorld& world, Volume& body) {
  if (rigidBox(world, body)) {
    if (stillAsleep(body)) return;
    broadPhase(world, body);
    boxApplyForces(body, world.settings);
    return;
  }
  broadPhase(world, body);
  integrate(body, world.settings);
}

// The contact passes' state: the sphere grid, the bodies each pass visits,
// and scratch reused from body to body.
struct PassState {
  SphereGrid grid;
  bool pairs = false;  // at least two spheres: pairs are possible
  PassVisits visits;
  std::vector<std::uint32_t> partners;
  std::uint64_t tests = 0;  // contact tests run this step, for the profile
  std::size_t found = 0;    // contacts resolved in the current pass
  std::size_t kept = 0;     // how many of them world.contacts may hold
};

// Every contact is resolved; the record keeps the first state.kept of a
// pass, in the order found (see kContactsKeptPerBody).
void recordContact(PhysicsWorld& world, PassState& state, const Contact& contact) {
  ++state.found;
  if (world.contacts.size() < state.kept) world.contacts.push_back(contact);
}

void noteResponse(PhysicsWorld& world, PassState& state, std::uint32_t b) {
  noteResponse(state.visits, state.grid, state.pairs, world.objects, b);
}

// Sphere i against the later spheres that touch it, in the order of the
// whole list. A response moves i and the partner, which is behind in the
// list; the partners ahead have not moved, so the list found stays a
// superset of those that touch as long as i stays in its cell. When i
// changes cell, the partners left are looked up again.
void resolvePairs(PhysicsWorld& world, PassState& state, std::uint32_t i) {
  auto& ball = static_cast<VolumeSphere&>(*world.objects[i]);
  ContactInfo contact;
  std::uint32_t after = i;
  bool lookUp = true;
  while (lookUp) {
    lookUp = false;
    spherePartners(state.grid, world.objects, i, after, &state.partners);
    for (std::uint32_t j : state.partners) {
      // Pairs with a box body are skipped: only sphere against sphere is
      // defined (the grid holds spheres only).
      auto& p = static_cast<VolumeSphere&>(*world.objects[j]);
      ++state.tests;
      if (!testSphereSphere(ball, p, &contact, world.settings)) continue;
      respondPair(ball, p, contact.normal, contact.correction, world.settings);
      recordContact(world, state, {contact.point, contact.correction, &ball, &p});
      const SphereGrid::Place place = state.grid.place[i];
      const std::uint64_t cell = state.grid.key[i];
      moveSphere(state.grid, world.objects, i);
      moveSphere(state.grid, world.objects, j);
      noteResponse(world, state, i);
      noteResponse(world, state, j);
      if (state.grid.place[i] != place || state.grid.key[i] != cell) {
        after = j;
        lookUp = true;
        break;
      }
    }
  }
}

// One contact pass over one body: rooms first, then the later spheres.
void resolveBody(PhysicsWorld& world, PassState& state, std::uint32_t i) {
  Volume* body = world.objects[i];
  ContactInfo contact;
  if (body->shape == Box && world.settings.boxContacts == Tuning::kBoxContactsEarly) {
    auto& box = static_cast<VolumeBox&>(*body);
    for (std::uint32_t k : body->containerIndices) {
      CollisionBox* room = world.containers[k];
      for (const CollisionFace& face : room->collisionFaces) {
        if (face.flags == kOpenFace) continue;
        for (const vec3f& v : box.vertices) {
          ++state.tests;
          if (!testVertexFace(box, v, face, &contact, world.settings)) continue;
          respondBox(box, contact.normal, contact.correction,
                     transformPoint(box.worldTransform, v), world.settings);
          recordContact(world, state, {contact.point, contact.correction, body, room});
          noteResponse(world, state, i);
        }
      }
    }
  } else if (body->shape == Sphere) {
    auto& ball = static_cast<VolumeSphere&>(*body);
    bool moved = false;
    for (std::uint32_t k : body->containerIndices) {
      CollisionBox* room = world.containers[k];
      for (const CollisionFace& face : room->collisionFaces) {
        if (face.flags == kOpenFace) continue;
        ++state.tests;
        if (!testSphereFace(ball, *room, face, &contact, world.settings)) continue;
        respondSphere(ball, contact.normal, contact.correction, world.settings);
        recordContact(world, state, {contact.point, contact.correction, body, room});
        noteResponse(world, state, i);
        moved = true;
      }
    }
    if (!state.pairs) return;
    if (moved) moveSphere(state.grid, world.objects, i);
    resolvePairs(world, state, i);
  }
}

// The clock of a measured step: lap() gives the time since the previous lap
// (or the start), in nanoseconds.
struct ProfileClock {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start, last;

  static std::uint64_t nanoseconds(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return static_cast<std::uint64_t>(ns);
  }
  std::uint64_t lap() {
    const Clock::time_point now = Clock::now();
    const std::uint64_t ns = nanoseconds(now - last);
    last = now;
    return ns;
  }
  std::uint64_t sinceStart() const { return nanoseconds(last - start); }
};

void startProfile(StepProfile& profile, ProfileClock& clock) {
  profile = StepProfile{};
  clock.start = clock.last = ProfileClock::Clock::now();
}

// The measured form of the step's first loop: every body's broad phase, then
// every body's gravity and integration, so that each phase takes two clock
// reads whatever the number of bodies. The same bits as one loop doing both
// per body: a body's broad phase reads only the rooms and that body, and its
// integration changes only that body.
void broadPhaseThenIntegrate(PhysicsWorld& world, StepProfile& profile, ProfileClock& clock) {
  std::uint64_t tested = 0;
  for (Volume* body : world.objects) {
    if (rigidBox(world, *body) && stillAsleep(*body)) continue;
    body->containerIndices.clear();
    tested += findRooms(world, *body, &body->containerIndices);
  }
  profile.roomsTested = tested;
  profile.broadPhaseNs = clock.lap();
  for (Volume* body : world.objects) {
    if (rigidBox(world, *body)) {
      if (body->asleep) continue;
      blendGravity(world, *body);
      boxApplyForces(*body, world.settings);
      continue;
    }
    blendGravity(world, *body);
    integrate(*body, world.settings);
  }
  profile.integrationNs = clock.lap();
}

// Records contact pass number pass (from 0); passes beyond the record's
// last add into it.
void notePass(StepProfile& profile, ProfileClock& clock, int pass, std::size_t contacts) {
  const int at = pass < kProfilePasses ? pass : kProfilePasses - 1;
  profile.passNs[at] += clock.lap();
  profile.passContacts[at] += contacts;
}

}  // namespace

void updateTransforms(PhysicsObject& body) {
  body.orientation.updateMatrix();
  // The product glTranslatef then glMultMatrixf would leave on an identity
  // model-view matrix, computed here so that no GL context is needed.
  mat4f m;
  m[12] = body.position.x;
  m[13] = body.position.y;
  m[14] = body.position.z;
  m.multiply(body.orientation.matrix);
  body.worldTransform = m;
}

void integrate(PhysicsObject& body, const Tuning::Settings& settings) {
  const float share = settings.integration;
  body.velocity += share * (body.force / body.mass);
  body.position += body.velocity;
  body.angularMomentum += body.torque;  // the accumulators are not cleared

  quatf& q = body.orientation;
  q.updateMatrix();
  const mat4f& r = q.matrix;
  mat4f m = r;
  m.transpose();
  m.multiply(body.inverseInertia);
  m.multiply(r);
  const vec3f& l = body.angularMomentum;
  const vec3f w(m[0] * l.x + m[4] * l.y + m[8] * l.z + m[12],
                m[1] * l.x + m[5] * l.y + m[9] * l.z + m[13],
                m[2] * l.x + m[6] * l.y + m[10] * l.z + m[14]);
  body.angularVelocity = w;

  const quatf d = quatf(0, w.x, w.y, w.z) * q;
  q.w = q.w + share * d.w;
  q.x = q.x + share * d.x;
  q.y = q.y + share * d.y;
  q.z = q.z + share * d.z;
  const float mag = q.magnitude();
  if (mag > 0) {
    q.w /= mag;
    q.x /= mag;
    q.y /= mag;
    q.z /= mag;
  }
  updateTransforms(body);
}

void stepPhysics(PhysicsWorld& world) {
  StepProfile* const profile = world.profile;
  ProfileClock clock;
  if (profile) startProfile(*profile, clock);
  world.passes = 0;
  if (world.containers.empty()) {
    if (profile) profile->stepNs = clock.lap();
    return;
  }

  if (profile) {
    broadPhaseThenIntegrate(world, *profile, clock);
  } else {
    for (Volume* body : world.objects) moveBody(world, *body);
  }

  // Each response moves its body at once, so later tests of the same pass
  // see the corrected state. Candidate rooms stay as the broad phase found
  // them.
  thread_local PassState state;
  std::size_t spheres = 0;
  for (const Volume* body : world.objects) spheres += body->shape == Sphere ? 1 : 0;
  state.pairs = spheres >= 2;
  state.tests = 0;
  if (state.pairs) buildSphereGrid(state.grid, world.objects);
  const auto count = static_cast<std::uint32_t>(world.objects.size());
  state.kept = kContactsKeptPerBody * world.objects.size();
  int pass = 0;
  world.stepContacts.clear();
  startVisits(state.visits, count);
  for (;;) {
    world.contacts.clear();
    state.found = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!mustVisit(state.visits, i)) continue;
      state.visits.turn = i;
      resolveBody(world, state, i);
    }
    for (Contact& contact : world.contacts) contact.pass = pass;
    world.stepContacts.insert(world.stepContacts.end(), world.contacts.begin(),
                              world.contacts.end());
    if (profile) notePass(*profile, clock, pass, state.found);
    ++pass;
    if (state.found == 0 || pass >= world.settings.passes) break;
    planNextPass(state.visits, state.grid, state.pairs, world.objects);
  }
  world.passes = pass;
  bool rigidBoxes = false;
  for (const Volume* body : world.objects) rigidBoxes |= rigidBox(world, *body);
  if (rigidBoxes) stepRigidBoxes(world);

  // Damping for the next step; replaces whatever the passes added. A rigid
  // box damps itself within its step (boxApplyForces).
  const float damping = -world.settings.damping;
  for (Volume* body : world.objects) {
    if (rigidBox(world, *body)) continue;
    body->force = damping * body->velocity;
    body->torque = damping * body->angularMomentum;
  }
  if (profile) {
    profile->dampingNs = clock.lap();
    profile->contactTests = state.tests;
    profile->passes = static_cast<std::uint64_t>(pass);
    profile->stepNs = clock.sinceStart();
  }
}

void applySettings(PhysicsWorld& world, const Tuning::Settings& settings) {
  const bool mass = settings.mass != world.settings.mass;
  const bool radius = settings.radius != world.settings.radius;
  // A changed setting wakes every sleeping box: it may no longer rest.
  if (std::memcmp(&settings, &world.settings, sizeof settings) != 0)
    for (Volume* body : world.objects) wakeBody(*body);
  world.settings = settings;
  if (!mass && !radius) return;
  // The mass reaches every body; a box keeps the size it was made with.
  for (Volume* body : world.objects) {
    if (mass) body->mass = settings.mass;
    if (radius && body->shape == Sphere) static_cast<VolumeSphere*>(body)->radius = settings.radius;
  }
}

}  // namespace Physics
}  // namespace Veruruve
