// Ray against ball and cube, in double precision: a pick far along the ray
// should not lose a thin grazing hit to rounding.
#include "geometry/ray.h"

#include <algorithm>
#include <cmath>

bool Ray_HitSphere(const Ray& ray, const vec3f& centre, float radius, float* distance) {
  if (!(radius > 0)) return false;
  const double ox = double(ray.origin.x) - centre.x, oy = double(ray.origin.y) - centre.y,
               oz = double(ray.origin.z) - centre.z;
  const double dx = ray.direction.x, dy = ray.direction.y, dz = ray.direction.z;
  // |o + t d|² = r²: a t² + 2 b t + c = 0.
  const double a = dx * dx + dy * dy + dz * dz;
  const double b = ox * dx + oy * dy + oz * dz;
  const double c = ox * ox + oy * oy + oz * oz - double(radius) * radius;
  if (!(a > 0)) return false;
  if (c <= 0) {  // the origin is inside
    *distance = 0;
    return true;
  }
  const double discriminant = b * b - a * c;
  if (b >= 0 || discriminant < 0) return false;  // heading away, or passing by
  const double t = (-b - std::sqrt(discriminant)) / a;
  *distance = static_cast<float>(t * std::sqrt(a));
  return true;
}

bool Ray_HitCube(const Ray& ray, const mat4f& transform, float halfSize, float* distance) {
  if (!(halfSize > 0)) return false;
  const double relative[3] = {double(ray.origin.x) - transform[12],
                              double(ray.origin.y) - transform[13],
                              double(ray.origin.z) - transform[14]};
  const double along[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  // Column c of the rotation is the cube's local axis c in the world: a
  // world vector's local coordinate c is its dot product with that column.
  double near = 0, far = INFINITY;
  for (int axis = 0; axis < 3; ++axis) {
    const double o = relative[0] * transform[4 * axis] + relative[1] * transform[4 * axis + 1] +
                     relative[2] * transform[4 * axis + 2];
    const double d = along[0] * transform[4 * axis] + along[1] * transform[4 * axis + 1] +
                     along[2] * transform[4 * axis + 2];
    if (d == 0) {
      if (o < -halfSize || o > halfSize) return false;  // parallel, outside the slab
      continue;
    }
    double t0 = (-halfSize - o) / d, t1 = (halfSize - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return false;
  }
  const double scale = std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]);
  *distance = static_cast<float>(near * scale);
  return true;
}
