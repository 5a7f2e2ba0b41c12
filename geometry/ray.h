// Where a ray first meets a ball or a cube: what picking a body with the
// pointer or the crosshair needs.
#pragma once

#include "geometry/vector.h"

// A half-line from origin along direction (unit length), world units.
struct Ray {
  vec3f origin;
  vec3f direction;
};

// The distance along the ray at which it first meets the solid ball of this
// centre and radius: 0 when the origin is inside it. False when the ray
// misses it, passes it by behind the origin, or the radius is not positive.
bool Ray_HitSphere(const Ray& ray, const vec3f& centre, float radius, float* distance);

// The same for the solid cube of half-size halfSize around the local origin,
// placed by transform (rotation, then translation, in OpenGL's column-major
// order, as a body's worldTransform): the ray is taken into the cube's own
// frame and cut by its three pairs of faces. The rotation is taken as
// orthonormal.
bool Ray_HitCube(const Ray& ray, const mat4f& transform, float halfSize, float* distance);
