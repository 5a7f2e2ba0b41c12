// The physics step as it was before the step profile (stepPhysics without
// the record), for the benchmarks: the same bits, and the cost to compare.
#pragma once

#include "physics/physics.h"

namespace Veruruve {
namespace Physics {
namespace beforeProfile {

void step(PhysicsWorld& world);

}  // namespace beforeProfile
}  // namespace Physics
}  // namespace Veruruve
