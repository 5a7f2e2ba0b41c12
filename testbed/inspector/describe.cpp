// What the inspector reads of the world: the body a ray meets first, and
// every field of a body.
#include <algorithm>

#include "testbed/inspector/inspector.h"

using Veruruve::Physics::Contact;
using Veruruve::Physics::PhysicsWorld;
using Veruruve::Physics::Volume;
using Veruruve::Physics::VolumeBox;
using Veruruve::Physics::VolumeSphere;

namespace {

// A box body's half-size: its largest vertex coordinate (a cube around its
// local origin).
float halfSize(const VolumeBox& box) {
  // Starting at 0, a box with no vertices gets half-size 0. Each vertex widens h to its largest
  // absolute coordinate, so vertices (1,-2,0.5) and (0.5,1,1.5) give 2.
  float h = 0;
  for (const vec3f& v : box.vertices)
    h = std::max({h, std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  return h;
}

// Any shape other than Sphere is tested as a cube of halfSize on its world transform. The hit's
// distance along the ray is written through distance.
bool hit(const Volume& body, const Ray& ray, float* distance) {
  if (body.shape == Veruruve::Physics::Sphere)
    return Ray_HitSphere(ray, body.position, static_cast<const VolumeSphere&>(body).radius,
                         distance);
  return Ray_HitCube(ray, body.worldTransform, halfSize(static_cast<const VolumeBox&>(body)),
                     distance);
}

// Position of item by pointer equality, or list.size() when it is absent, which Inspector_Describe
// uses to tell a room from a body.
template <typename T>
std::uint32_t indexOf(const std::vector<T*>& list, const void* item) {
  return static_cast<std::uint32_t>(std::find(list.begin(), list.end(), item) - list.begin());
}

}  // namespace

int Inspector_Pick(const PhysicsWorld& world, const Ray& ray, float maxDistance, int skip) {
  int nearest = -1;
  // Starting at maxDistance, only hits no farther than it count, and each later hit must be no
  // farther than the best so far.
  float nearestDistance = maxDistance;
  for (std::size_t i = 0; i < world.objects.size(); ++i) {
    // A skip of -1 matches no index, so then every body is a candidate.
    if (static_cast<int>(i) == skip) continue;
    float distance = 0;
    // The <= lets a first hit at exactly maxDistance count; the tie check below then keeps the
    // earlier body over later equal ones.
    if (hit(*world.objects[i], ray, &distance) && distance <= nearestDistance) {
      // Equal distances: the body that joined first.
      if (nearest >= 0 && distance == nearestDistance) continue;
      nearest = static_cast<int>(i);
      nearestDistance = distance;
    }
  }
  return nearest;
}

InspectedBody Inspector_Describe(const PhysicsWorld& world, std::size_t index) {
  // The index is not checked here, so the caller must pass one below world.objects.size().
  const Volume& body = *world.objects[index];
  InspectedBody out;
  out.index = index;
  const bool ball = body.shape == Veruruve::Physics::Sphere;
  out.shape = ball ? InspectedShape::Ball : InspectedShape::Box;
  out.position = body.position;
  out.velocity = body.velocity;
  // Quaternion order is w first, then x, y and z.
  out.orientation[0] = body.orientation.w;
  out.orientation[1] = body.orientation.x;
  out.orientation[2] = body.orientation.y;
  out.orientation[3] = body.orientation.z;
  out.angularVelocity = body.angularVelocity;
  out.angularMomentum = body.angularMomentum;
  out.force = body.force;
  out.torque = body.torque;
  out.gravity = body.gravity;
  out.mass = body.mass;
  // A ball's radius or a box's half-size: the same measures the pick's ray tests use.
  out.size = ball ? static_cast<const VolumeSphere&>(body).radius
                  : halfSize(static_cast<const VolumeBox&>(body));
  for (std::uint32_t k : body.containerIndices) {
    InspectedRoom room;
    room.index = k;
    // A room index past the container list keeps the room's default gravity rather than reading
    // past the end.
    if (k < world.containers.size()) room.gravity = world.containers[k]->gravity;
    out.rooms.push_back(room);
  }
  // Its contacts: where it is the body, or the other sphere of a pair.
  for (const Contact& c : world.stepContacts) {
    const bool mine = c.body == &body;
    if (!mine && c.other != &body) continue;
    InspectedContact contact;
    contact.point = c.point;
    contact.correction = c.correction;
    contact.pass = c.pass;
    const Volume* party = mine ? c.other : c.body;
    // A party that is not among the bodies gives objects.size(). With 4 bodies, asBody 4 marks a
    // room contact, and other becomes its container index.
    const std::uint32_t asBody = indexOf(world.objects, party);
    contact.withRoom = asBody == world.objects.size();
    contact.other = contact.withRoom ? indexOf(world.containers, party) : asBody;
    out.contacts.push_back(contact);
  }
  return out;
}

// Names follow body order, so entry i names body i, matching the selection's indices.
std::vector<std::string> Inspector_BodyNames(const PhysicsWorld& world) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < world.objects.size(); ++i)
    names.push_back(Inspector_BodyName(i, world.objects[i]->shape == Veruruve::Physics::Sphere
                                              ? InspectedShape::Ball
                                              : InspectedShape::Box));
  return names;
}
