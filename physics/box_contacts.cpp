// Which contacts the rigid box model solves in a step: every awake box's
// corners against the solid faces of its rooms, and the pairs of a box with
// a box or a ball. Contacts are speculative: a corner still apart from a
// face by less than the distance the box can travel in the step is a
// contact too, whose impulse lets the gap close but not go below zero, so a
// fast box lands on a face instead of passing it.
//
// The order is fixed (bodies by index, rooms as the broad phase lists them,
// faces and corners in their order, pairs by index) so that the solve,
// which runs through the contacts in turn, gives the same bits everywhere.
#include <algorithm>
#include <limits>

#include "physics/box_collide.h"
#include "physics/box_solver.h"

namespace Veruruve {
namespace Physics {
namespace {

// Share of the half-size two bodies may overlap before a push-out starts:
// below it the solve keeps a resting contact touching, and no jitter of the
// push-out reaches the bodies' speeds.
constexpr float kSlopShare = 0.005f;

// How far from its centre a body reaches this step: its bounding sphere (a
// cube's corners lie sqrt(3) half-sizes out) and its travel.
float bodyReach(const SolverBody& body) {
  return (body.box ? 1.7320508f * body.halfSize : body.halfSize) + boxReach(body);
}

bool isAwakeBox(const Volume& body) { return body.shape == Box && !body.asleep; }

bool mayTouch(const PhysicsWorld& world, const BoxScratch& scratch, std::uint32_t i,
              std::uint32_t j) {
  const float r = bodyReach(scratch.bodies[i]) + bodyReach(scratch.bodies[j]);
  const vec3f d = world.objects[i]->position - world.objects[j]->position;
  return dot(d, d) <= r * r;
}

// Every box asleep: only a ball can reach one, so each ball is tried
// against every box, which costs far less than sorting them all.
void ballsAgainstBoxes(const PhysicsWorld& world, BoxScratch& scratch) {
  const auto count = static_cast<std::uint32_t>(world.objects.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    if (world.objects[i]->shape != Sphere) continue;
    for (std::uint32_t j = 0; j < count; ++j)
      if (world.objects[j]->shape == Box && mayTouch(world, scratch, i, j))
        scratch.pairs.emplace_back(std::min(i, j), std::max(i, j));
  }
}

// The pairs along a sweep over x: bodies sorted by the low end of their
// reach, each tried against those that start before its high end.
void sweepPairs(const PhysicsWorld& world, BoxScratch& scratch) {
  std::vector<std::uint32_t>& order = scratch.sweep;
  order.clear();
  const auto count = static_cast<std::uint32_t>(world.objects.size());
  scratch.sweepLow.assign(count, 0);
  scratch.sweepHigh.assign(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float r = bodyReach(scratch.bodies[i]);
    const float low = world.objects[i]->position.x - r;
    if (!(low == low)) {
      // A broken body (NaN) would leave the sort without an order: it goes
      // last and meets nothing.
      scratch.sweepLow[i] = std::numeric_limits<float>::infinity();
      scratch.sweepHigh[i] = -std::numeric_limits<float>::infinity();
    } else {
      scratch.sweepLow[i] = low;
      scratch.sweepHigh[i] = world.objects[i]->position.x + r;
    }
    order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const float la = scratch.sweepLow[a], lb = scratch.sweepLow[b];
    return la < lb || (la == lb && a < b);
  });
  for (std::size_t s = 0; s < order.size(); ++s) {
    const std::uint32_t i = order[s];
    const Volume& a = *world.objects[i];
    for (std::size_t t = s + 1; t < order.size(); ++t) {
      const std::uint32_t j = order[t];
      if (scratch.sweepLow[j] > scratch.sweepHigh[i]) break;
      const Volume& b = *world.objects[j];
      if (a.shape == Sphere && b.shape == Sphere) continue;  // the balls' own passes
      // Two sleeping boxes stay as they are; a ball on a sleeping box is
      // held by it as by a floor.
      if (a.shape == Box && b.shape == Box && a.asleep && b.asleep) continue;
      if (mayTouch(world, scratch, i, j)) scratch.pairs.emplace_back(std::min(i, j), std::max(i, j));
    }
  }
}

void addRoomContacts(const PhysicsWorld& world, BoxScratch& scratch, std::uint32_t i) {
  const auto& box = static_cast<const VolumeBox&>(*world.objects[i]);
  const float reach = boxReach(scratch.bodies[i]);
  for (std::uint32_t k : box.containerIndices) {
    const CollisionBox& room = *world.containers[k];
    const auto faces = static_cast<std::uint32_t>(room.collisionFaces.size());
    for (std::uint32_t f = 0; f < faces; ++f) {
      const CollisionFace& face = room.collisionFaces[f];
      if (face.flags == kOpenFace) continue;
      const vec3f& n = face.normal;
      const auto corners = static_cast<std::uint32_t>(box.vertices.size());
      for (std::uint32_t v = 0; v < corners; ++v) {
        const vec3f w = transformPoint(box.worldTransform, box.vertices[v]);
        const float separation = dot(w - face.centroid, n);
        if (!(separation < reach)) continue;
        RigidContact c;
        c.first = i;
        c.room = k;
        c.feature = f * corners + v;
        c.point = w;
        c.normal = n;
        c.separation = separation;
        scratch.contacts.push_back(c);
      }
    }
  }
}

// The box as the narrow phase sees it, grown by grow units on every side.
BoxShape grownShape(const Volume& box, const SolverBody& solved, float grow) {
  const float h = solved.halfSize + grow;
  return boxShape(box.position, box.orientation, vec3f(h, h, h));
}

// The narrow phase finds bodies that touch or overlap; a pair still apart
// by less than both can travel in the step is a speculative contact. So
// each body is grown by half that reach, and the depth found shrinks by it
// again: the separation of the bodies themselves.
void addPairContacts(const PhysicsWorld& world, BoxScratch& scratch, std::uint32_t i,
                     std::uint32_t j) {
  const Volume& a = *world.objects[i];
  const Volume& b = *world.objects[j];
  const SolverBody& sa = scratch.bodies[i];
  const SolverBody& sb = scratch.bodies[j];
  const float reach = boxReach(sa) + boxReach(sb);
  const float half = 0.5f * reach;
  BoxContactManifold found;
  // A ball is always the first party, its normal pointing from the box.
  std::uint32_t first = i, second = j;
  if (a.shape == Box && b.shape == Box) {
    collideBoxBox(grownShape(a, sa, half), grownShape(b, sb, half), &found);
  } else if (a.shape == Sphere) {
    const auto& ball = static_cast<const VolumeSphere&>(a);
    collideSphereBox(ball.position, ball.radius + half, grownShape(b, sb, half), &found);
  } else {
    const auto& ball = static_cast<const VolumeSphere&>(b);
    collideSphereBox(ball.position, ball.radius + half, grownShape(a, sa, half), &found);
    first = j;
    second = i;
  }
  for (int p = 0; p < found.count; ++p) {
    RigidContact c;
    c.first = first;
    c.second = second;
    c.point = found.points[p].position;
    c.normal = found.points[p].normal;
    c.separation = reach - found.points[p].depth;
    c.feature = found.points[p].feature;
    scratch.contacts.push_back(c);
  }
}

}  // namespace

float boxHalfSize(const VolumeBox& box) {
  float h = 0;
  for (const vec3f& v : box.vertices) {
    const float m = std::max(std::max(v.x < 0 ? -v.x : v.x, v.y < 0 ? -v.y : v.y),
                             v.z < 0 ? -v.z : v.z);
    if (m > h) h = m;
  }
  return h;
}

float boxReach(const SolverBody& body) {
  const float corner = body.box ? 1.7320508f * body.halfSize : body.halfSize;
  return length(body.velocity) + length(body.spin) * corner + kSlopShare * body.halfSize;
}

void findPairs(PhysicsWorld& world, BoxScratch& scratch) {
  scratch.pairs.clear();
  bool anyBox = false, anyAwakeBox = false;
  for (const Volume* body : world.objects) {
    anyBox |= body->shape == Box;
    anyAwakeBox |= isAwakeBox(*body);
  }
  if (!anyBox) return;
  if (anyAwakeBox)
    sweepPairs(world, scratch);
  else
    ballsAgainstBoxes(world, scratch);
  std::sort(scratch.pairs.begin(), scratch.pairs.end());
  // A sleeping box wakes when a moving body reaches it; the wake spreads
  // one pair at a time, in pair order.
  for (const auto& pair : scratch.pairs) {
    Volume& a = *world.objects[pair.first];
    Volume& b = *world.objects[pair.second];
    if (a.asleep && !b.asleep && wakesOthers(scratch.bodies[pair.second])) wakeBody(a);
    if (b.asleep && !a.asleep && wakesOthers(scratch.bodies[pair.first])) wakeBody(b);
  }
}

void findContacts(const PhysicsWorld& world, BoxScratch& scratch) {
  scratch.contacts.clear();
  const auto count = static_cast<std::uint32_t>(world.objects.size());
  for (std::uint32_t i = 0; i < count; ++i)
    if (isAwakeBox(*world.objects[i])) addRoomContacts(world, scratch, i);
  for (const auto& pair : scratch.pairs) {
    addPairContacts(world, scratch, pair.first, pair.second);
  }
}

}  // namespace Physics
}  // namespace Veruruve
