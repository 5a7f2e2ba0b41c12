// Where a box touches a ball or another box (box_touch.h).
#include "physics/box_touch.h"

#include "physics/box_solver.h"

namespace Veruruve {
namespace Physics {
namespace {

vec3f toLocal(const BoxPose& box, const vec3f& p) {
  const vec3f d = p - box.centre;
  return {dot(d, box.axes[0]), dot(d, box.axes[1]), dot(d, box.axes[2])};
}

vec3f toWorld(const BoxPose& box, const vec3f& local) {
  return box.centre + local.x * box.axes[0] + local.y * box.axes[1] + local.z * box.axes[2];
}

float absolute(float v) { return v < 0 ? -v : v; }

float clampTo(float v, float h) { return v < -h ? -h : (v > h ? h : v); }

float component(const vec3f& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// The face of the box nearest a point inside it (or within margin of it):
// the axis whose face plane is least deep, in axis order on ties.
int nearestFace(const vec3f& local, float h, float* gap) {
  int best = 0;
  float bestGap = absolute(local.x) - h;
  for (int k = 1; k < 3; ++k) {
    const float g = absolute(component(local, k)) - h;
    if (g > bestGap) {
      best = k;
      bestGap = g;
    }
  }
  *gap = bestGap;
  return best;
}

// The corner k (0 to 7) of a box: bit 0 the sign along x, bit 1 y, bit 2 z.
vec3f corner(const BoxPose& box, int k) {
  const float h = box.halfSize;
  return toWorld(box, vec3f((k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h));
}

// Corners of a that lie within margin of b's surface and inside b's slab
// along its other two axes; normal from b toward a.
void cornersInto(const BoxPose& a, const BoxPose& b, float margin, bool flip,
                 std::vector<TouchPoint>* out) {
  const float h = b.halfSize;
  for (int k = 0; k < 8; ++k) {
    const vec3f w = corner(a, k);
    const vec3f local = toLocal(b, w);
    if (absolute(local.x) > h + margin || absolute(local.y) > h + margin ||
        absolute(local.z) > h + margin)
      continue;
    float gap = 0;
    const int axis = nearestFace(local, h, &gap);
    const float side = component(local, axis) < 0 ? -1.0f : 1.0f;
    TouchPoint t;
    t.normal = side * b.axes[axis];
    t.depth = -gap;
    t.position = w - gap * t.normal;  // w's foot on b's face plane
    if (flip) {
      t.normal = -t.normal;
      t.position = w;
    }
    out->push_back(t);
  }
}

}  // namespace

BoxPose boxPose(const VolumeBox& box) {
  BoxPose pose;
  const mat4f& m = box.worldTransform;
  pose.centre = vec3f(m[12], m[13], m[14]);
  pose.axes[0] = vec3f(m[0], m[1], m[2]);
  pose.axes[1] = vec3f(m[4], m[5], m[6]);
  pose.axes[2] = vec3f(m[8], m[9], m[10]);
  pose.halfSize = boxHalfSize(box);
  return pose;
}

void touchSphereBox(const vec3f& centre, float radius, const BoxPose& box, float margin,
                    std::vector<TouchPoint>* out) {
  const float h = box.halfSize;
  const vec3f local = toLocal(box, centre);
  const vec3f nearest(clampTo(local.x, h), clampTo(local.y, h), clampTo(local.z, h));
  const vec3f outward = local - nearest;
  const float distance = length(outward);
  TouchPoint t;
  if (distance > 0) {
    if (!(distance - radius < margin)) return;
    t.normal = toWorld(box, outward / distance) - box.centre;
    t.depth = radius - distance;
    t.position = toWorld(box, nearest);
  } else {
    // The centre is inside the box: out through the nearest face.
    float gap = 0;
    const int axis = nearestFace(local, h, &gap);
    const float side = component(local, axis) < 0 ? -1.0f : 1.0f;
    t.normal = side * box.axes[axis];
    t.depth = radius - gap;
    t.position = centre - gap * t.normal;
  }
  out->push_back(t);
}

void touchBoxBox(const BoxPose& a, const BoxPose& b, float margin, std::vector<TouchPoint>* out) {
  cornersInto(a, b, margin, false, out);
  cornersInto(b, a, margin, true, out);
}

}  // namespace Physics
}  // namespace Veruruve
