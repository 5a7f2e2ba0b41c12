// A box's shape from a body's orientation, and a sphere against a box.
#include "physics/box_collide.h"

#include <cmath>

namespace Veruruve {
namespace Physics {
namespace {

// Which side of the box the centre lies on along one axis: -1 below the
// negative face, +1 beyond the positive one, 0 between them.
int side(float local, float half) {
  if (local < -half) return -1;
  if (local > half) return 1;
  return 0;
}

// The region's id: one of 3 x 3 x 3 sign triples. A centre inside the box
// takes the id of the face it is pushed out through, so that a sphere
// sinking through a face keeps its id.
std::uint32_t regionId(const int sides[3]) {
  return static_cast<std::uint32_t>((sides[0] + 1) + 3 * (sides[1] + 1) + 9 * (sides[2] + 1));
}

vec3f fromLocal(const BoxShape& box, const vec3f& local) {
  return box.axes[0] * local.x + box.axes[1] * local.y + box.axes[2] * local.z;
}

}  // namespace

BoxShape boxShape(const vec3f& centre, const quatf& orientation, const vec3f& halfSize) {
  quatf q(orientation.w, orientation.x, orientation.y, orientation.z);
  q.updateMatrix();
  const float* m = q.matrix.m;
  BoxShape box;
  box.centre = centre;
  box.axes[0] = vec3f(m[0], m[1], m[2]);
  box.axes[1] = vec3f(m[4], m[5], m[6]);
  box.axes[2] = vec3f(m[8], m[9], m[10]);
  box.halfSize = halfSize;
  return box;
}

bool collideSphereBox(const vec3f& centre, float radius, const BoxShape& box,
                      BoxContactManifold* out) {
  out->count = 0;
  if (!(radius > 0)) return false;
  const vec3f offset = centre - box.centre;
  const float local[3] = {dot(offset, box.axes[0]), dot(offset, box.axes[1]),
                          dot(offset, box.axes[2])};
  const float half[3] = {box.halfSize.x, box.halfSize.y, box.halfSize.z};
  int sides[3];
  for (int k = 0; k < 3; ++k) sides[k] = side(local[k], half[k]);

  BoxContactPoint& point = out->points[0];
  vec3f surface;  // the box's point nearest the sphere, world units
  if (sides[0] != 0 || sides[1] != 0 || sides[2] != 0) {
    // Outside: the centre's distance from the clamped point, in the box's
    // frame, where only the axes the centre lies beyond contribute.
    float clamped[3], gap[3];
    for (int k = 0; k < 3; ++k) {
      clamped[k] = sides[k] == 0 ? local[k] : static_cast<float>(sides[k]) * half[k];
      gap[k] = local[k] - clamped[k];
    }
    const float squared = gap[0] * gap[0] + gap[1] * gap[1] + gap[2] * gap[2];
    if (!(squared <= radius * radius)) return false;
    const float distance = squareRoot(squared);
    if (!(distance > 0)) return false;  // an underflowed gap has no direction
    point.normal = fromLocal(box, vec3f(gap[0] / distance, gap[1] / distance, gap[2] / distance));
    point.depth = radius - distance;
    surface = box.centre + fromLocal(box, vec3f(clamped[0], clamped[1], clamped[2]));
  } else {
    // Inside: out through the face the centre is nearest, the lowest axis
    // on a tie, the positive face when the centre lies on the mid-plane.
    int axis = 0;
    float under = half[0] - (local[0] < 0 ? -local[0] : local[0]);
    for (int k = 1; k < 3; ++k) {
      const float d = half[k] - (local[k] < 0 ? -local[k] : local[k]);
      if (d < under) {
        under = d;
        axis = k;
      }
    }
    if (!(under >= 0 && under < INFINITY)) return false;  // a box of broken numbers
    sides[axis] = local[axis] < 0 ? -1 : 1;
    point.normal = box.axes[axis] * static_cast<float>(sides[axis]);
    point.depth = radius + under;
    surface = centre + point.normal * under;
  }
  // Midway between the box's surface point and the sphere's deepest point
  // (centre - normal * radius).
  const vec3f deepest = centre - point.normal * radius;
  point.position = (surface + deepest) * 0.5f;
  point.feature = regionId(sides);
  out->count = 1;
  return true;
}

}  // namespace Physics
}  // namespace Veruruve
