// Oriented boxes for the contact tests, and the plain reference the contact
// generation is checked against: a box's eight corners and their
// projections on an axis, with no shortcuts.
#pragma once

#include <cmath>
#include <random>

#include "physics/box_collide.h"

namespace boxes {

using namespace Veruruve::Physics;

// The unit quaternion turning by angle (radians) about the unit axis.
inline quatf turn(const vec3f& axis, double angle) {
  const double s = std::sin(angle / 2);
  return quatf(static_cast<float>(std::cos(angle / 2)), static_cast<float>(s * axis.x),
               static_cast<float>(s * axis.y), static_cast<float>(s * axis.z));
}

inline BoxShape box(const vec3f& centre, const vec3f& half, const quatf& q = quatf(1, 0, 0, 0)) {
  return boxShape(centre, q, half);
}

// The point at box-local coordinates, in world space, in double precision.
inline void toWorld(const BoxShape& b, const double local[3], double out[3]) {
  const float c[3] = {b.centre.x, b.centre.y, b.centre.z};
  const float axis[3][3] = {{b.axes[0].x, b.axes[0].y, b.axes[0].z},
                            {b.axes[1].x, b.axes[1].y, b.axes[1].z},
                            {b.axes[2].x, b.axes[2].y, b.axes[2].z}};
  for (int r = 0; r < 3; ++r)
    out[r] = c[r] + local[0] * axis[0][r] + local[1] * axis[1][r] + local[2] * axis[2][r];
}

// The lowest and highest projection of the box's eight corners on n.
struct Interval {
  double low = INFINITY, high = -INFINITY;
};
inline Interval project(const BoxShape& b, const vec3f& n) {
  Interval out;
  const double h[3] = {b.halfSize.x, b.halfSize.y, b.halfSize.z};
  for (int corner = 0; corner < 8; ++corner) {
    const double local[3] = {corner & 1 ? h[0] : -h[0], corner & 2 ? h[1] : -h[1],
                             corner & 4 ? h[2] : -h[2]};
    double w[3];
    toWorld(b, local, w);
    const double p = w[0] * n.x + w[1] * n.y + w[2] * n.z;
    if (p < out.low) out.low = p;
    if (p > out.high) out.high = p;
  }
  return out;
}

// How far a overlaps b along n when n points from b toward a: b's highest
// corner less a's lowest (negative when n separates them that way).
inline double overlapAlong(const BoxShape& a, const BoxShape& b, const vec3f& n) {
  return project(b, n).high - project(a, n).low;
}

// The least overlap over the 15 candidate axes, each taken in both
// directions (what the separating axis test finds, with nothing skipped).
inline double leastOverlap(const BoxShape& a, const BoxShape& b) {
  vec3f axes[15];
  int count = 0;
  for (int i = 0; i < 3; ++i) axes[count++] = a.axes[i];
  for (int i = 0; i < 3; ++i) axes[count++] = b.axes[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const vec3f l = cross(a.axes[i], b.axes[j]);
      if (length(l) > 1e-6f) axes[count++] = normalised(l);
    }
  double least = INFINITY;
  for (int k = 0; k < count; ++k) {
    const double both = std::fmin(overlapAlong(a, b, axes[k]), overlapAlong(a, b, -axes[k]));
    least = std::fmin(least, both);
  }
  return least;
}

// How far the world point lies outside the box, along its own axes: the
// largest of |local coordinate| less the half-size (negative inside).
inline double outside(const BoxShape& b, const vec3f& p) {
  const vec3f r = p - b.centre;
  const double local[3] = {dot(r, b.axes[0]), dot(r, b.axes[1]), dot(r, b.axes[2])};
  const double h[3] = {b.halfSize.x, b.halfSize.y, b.halfSize.z};
  double most = -INFINITY;
  for (int k = 0; k < 3; ++k) most = std::fmax(most, std::fabs(local[k]) - h[k]);
  return most;
}

// A random unit quaternion (normalised Gaussian: uniform over rotations).
inline quatf randomTurn(std::mt19937& random) {
  std::normal_distribution<float> g;
  quatf q(g(random), g(random), g(random), g(random));
  const float m = q.magnitude();
  return quatf(q.w / m, q.x / m, q.y / m, q.z / m);
}

}  // namespace boxes
