// Grabbing a body: which body the view ray meets, and the spring that pulls a
// grabbed body toward its target.
#include <cmath>

#include "testbed/instruments/instruments.h"

using Veruruve::Physics::Sphere;
using Veruruve::Physics::Volume;
using Veruruve::Physics::VolumeSphere;

float Grab_RaySphere(const vec3f& origin, const vec3f& direction, const vec3f& centre,
                     float radius) {
  // |origin + t·direction − centre|² = radius², direction of unit length.
  const vec3f offset = origin - centre;
  const float b = dot(offset, direction);
  const float c = dot(offset, offset) - radius * radius;
  if (c <= 0) return 0;  // the origin is inside the sphere
  const float discriminant = b * b - c;
  if (b > 0 || discriminant < 0) return -1;  // pointing away, or passing by
  return -b - squareRoot(discriminant);
}

int Grab_Pick(const std::vector<Volume*>& bodies, const vec3f& origin, const vec3f& direction,
              float maxDistance, int skip, float* distance) {
  int picked = -1;
  float nearest = maxDistance;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (static_cast<int>(i) == skip || bodies[i]->shape != Sphere) continue;
    const auto* sphere = static_cast<const VolumeSphere*>(bodies[i]);
    const float t = Grab_RaySphere(origin, direction, sphere->position, sphere->radius);
    // Strictly nearer: of two bodies met at the same distance the first wins.
    if (t >= 0 && (picked < 0 ? t <= nearest : t < nearest)) {
      picked = static_cast<int>(i);
      nearest = t;
    }
  }
  if (picked >= 0 && distance) *distance = nearest;
  return picked;
}

vec3f Grab_SpringForce(float mass, const vec3f& target, const vec3f& position,
                       const vec3f& velocity) {
  return kGrabStiffness * mass * (target - position) - kGrabDamping * mass * velocity;
}
