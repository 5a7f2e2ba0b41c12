// Grabbing a body, the arithmetic: which body a ray meets, where the pointer
// puts the target, and the spring that pulls a grabbed body toward it.
#include <algorithm>
#include <cmath>

#include "testbed/grab/grab.h"
#include "testbed/inspector/inspector.h"

using Veruruve::Physics::PhysicsWorld;

Ray Grab_PointerRay(const GrabView& view, float x, float y) {
  // The pixel's centre in the projection's square from −1 to 1, y upwards;
  // the field of view spans the height, the width keeps the window's aspect.
  Ray ray;
  ray.origin = view.eye;
  ray.direction = view.forward;
  // A minimised window has no pixels: its one ray is the view's own.
  if (!(view.width > 0 && view.height > 0)) return ray;
  const double tanHalf = std::tan(kGrabFieldOfView * M_PI / 360.0);
  const double aspect = static_cast<double>(view.width) / view.height;
  const double sx = (2.0 * (x + 0.5) / view.width - 1.0) * tanHalf * aspect;
  const double sy = (1.0 - 2.0 * (y + 0.5) / view.height) * tanHalf;
  ray.direction = normalised(view.forward + static_cast<float>(sx) * view.right +
                             static_cast<float>(sy) * view.up);
  return ray;
}

vec3f Grab_TargetOnPlane(const GrabView& view, float x, float y, float depth) {
  const Ray ray = Grab_PointerRay(view, x, y);
  // Every pixel's ray is within the field of view of forward: the cosine
  // is at least cos(45°) and never near 0.
  const float along = dot(ray.direction, view.forward);
  return ray.origin + (depth / along) * ray.direction;
}

vec3f Grab_SpringForce(float mass, const vec3f& target, const vec3f& position,
                       const vec3f& velocity) {
  return kGrabStiffness * mass * (target - position) - kGrabDamping * mass * velocity;
}

float Grab_WheelDepth(float depth, int notches) {
  // A notch away from the user moves nearer.
  const float moved = depth * std::pow(kGrabWheelStep, static_cast<float>(-notches));
  return std::clamp(moved, kGrabNearest, kGrabReach);
}

int Grab_Pick(const PhysicsWorld& world, const GrabView& view, const Ray& ray, int skip,
              float* depth) {
  const int picked = Inspector_Pick(world, ray, kGrabReach, skip);
  if (picked < 0) return -1;
  // The target's plane goes through the body's centre, so the grab starts
  // with the body where it is (within its size of the pointer's point).
  const vec3f centre = world.objects[static_cast<std::size_t>(picked)]->position;
  *depth = std::clamp(dot(centre - view.eye, view.forward), kGrabNearest, kGrabReach);
  return picked;
}
