// Inside the physics module: where a box touches a ball or another box, for
// the rigid box model (box_contacts.cpp). Pure functions of the shapes'
// poses; a contact within margin units of touching counts too.
#pragma once

#include <vector>

#include "geometry/vector.h"

namespace Veruruve {
namespace Physics {

class VolumeBox;

// A cube in the world: its centre, its three unit axes (the columns of its
// rotation) and its half-size, units.
struct BoxPose {
  vec3f centre;
  vec3f axes[3];
  float halfSize = 0;
};

struct TouchPoint {
  vec3f position;  // on the second party's surface
  vec3f normal;    // unit, from the second party toward the first
  float depth = 0; // overlap along the normal; negative while still apart
};

BoxPose boxPose(const VolumeBox& box);

// A ball (first) against a box (second): the point of the box nearest the
// ball's centre, or for a centre inside the box the nearest face.
void touchSphereBox(const vec3f& centre, float radius, const BoxPose& box, float margin,
                    std::vector<TouchPoint>* out);
// Box a (first) against box b (second): every corner of each box within
// margin of the other's nearest face, in corner order, a's corners first.
void touchBoxBox(const BoxPose& a, const BoxPose& b, float margin, std::vector<TouchPoint>* out);

}  // namespace Physics
}  // namespace Veruruve
