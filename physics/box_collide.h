// Contact generation for box bodies: where an oriented box meets a sphere or
// another oriented box, as plain geometry. No state, no settings: the same
// inputs give the same bits on every machine (single precision, every sum in
// the order written, no fused multiply-adds).
//
// Conventions shared by every function here:
// - Positions and lengths are world units. A contact's position lies midway
//   between the two surfaces along the normal: the first body's deepest
//   point is position - normal * depth / 2, the second's
//   position + normal * depth / 2.
// - The normal is a unit vector pointing from the second body toward the
//   first: pushing the first body along it separates them.
// - The depth is how far the bodies overlap along the normal, positive when
//   they do; touching surfaces give 0.
// - A feature id names the pair of features (faces, edges, corners, clip
//   planes) that made the point. It depends only on which features meet,
//   never on the contact's position or on the order of the points, so a
//   point found again in the next step carries the same id and a solver can
//   carry its impulse over. Ids are only compared for equality; within one
//   manifold they are distinct.
#pragma once

#include <cstdint>

#include "geometry/vector.h"

namespace Veruruve {
namespace Physics {

// An oriented box in world space.
struct BoxShape {
  vec3f centre;
  // The box's local x, y and z axes in world space, unit and orthogonal: the
  // columns of its orientation matrix.
  vec3f axes[3];
  // Half the box's extent along each of its axes, world units.
  vec3f halfSize;
};

// The box at centre turned by the orientation as a body stores it: a unit
// quaternion whose updateMatrix() gives the matrix that takes local
// coordinates to world ones (a body's worldTransform is the translation to
// its position times that matrix). Its matrix member is not read.
BoxShape boxShape(const vec3f& centre, const quatf& orientation, const vec3f& halfSize);

struct BoxContactPoint {
  vec3f position;  // world units, midway between the surfaces
  vec3f normal;    // unit, from the second body toward the first
  float depth = 0; // overlap along the normal, world units; >= 0
  std::uint32_t feature = 0;
};

// Up to four points; only the first count are set.
struct BoxContactManifold {
  int count = 0;
  BoxContactPoint points[4];
};

// A sphere (first body) against a box (second): at most one point. A centre
// outside the box meets the nearest point of its face, edge or corner; a
// centre inside is pushed out through the nearest face (the lowest axis on a
// tie), the depth then counting the radius and the centre's distance under
// that face. Returns whether they touch (distance from the box at most the
// radius); out->count is then 1, else 0. A radius of 0 or less, or a value
// that is not a number, never touches.
bool collideSphereBox(const vec3f& centre, float radius, const BoxShape& box,
                      BoxContactManifold* out);

// Two boxes, a first and b second: separating axes over the 3 + 3 face
// normals and the 9 edge cross products (edges closer to parallel than about
// 0.06° are left to the face axes). The face axes win over an edge axis
// unless it overlaps clearly less, so that resting boxes keep a face
// contact. A face contact clips the other box's most opposed face against
// the side planes of the reference face and keeps the points below it, at
// most four: the deepest and those spanning the largest area. An edge
// contact is one point, midway between the closest points of the two edges.
// Returns whether they overlap or touch along every axis (out->count >= 1),
// else out->count is 0.
bool collideBoxBox(const BoxShape& a, const BoxShape& b, BoxContactManifold* out);

}  // namespace Physics
}  // namespace Veruruve
