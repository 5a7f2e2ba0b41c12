// Rest for the rigid box model: a box whose speed and whose corners' speed
// from turning stay below a small share of its size for kStepsToSleep steps
// in a row sleeps. A sleeping box's state stops changing and the step does
// no work for it until a push, a moving body, a changed setting or a
// velocity given to it wakes it. The still-step count and the flag are part
// of the body's state, so a saved state carries them and replays the same.
#include "physics/box_solver.h"

namespace Veruruve {
namespace Physics {
namespace {

// Rest speed as a share of the half-size per step: a box of half-size 0.1
// counts as still below 0.0005 units per step (0.03 units a second at the
// window's 60 steps a second).
constexpr float kStillShare = 0.005f;

}  // namespace

bool boxIsStill(const SolverBody& body) {
  const float most = kStillShare * body.halfSize;
  const float corner = body.box ? 1.7320508f * body.halfSize : body.halfSize;
  const float turning = length(body.spin) * corner;
  return length(body.velocity) < most && turning < most;
}

bool wakesOthers(const SolverBody& body) {
  const float most = kStillShare * body.halfSize + 2 * body.restSpeed;
  const float corner = body.box ? 1.7320508f * body.halfSize : body.halfSize;
  return !(length(body.velocity) < most) || !(length(body.spin) * corner < most);
}

void wakeBody(PhysicsObject& body) {
  body.asleep = false;
  body.stillSteps = 0;
}

void noteRest(PhysicsObject& body, const SolverBody& solved) {
  // A box in the air is never at rest, however slowly it starts to fall.
  if (!solved.supported || !boxIsStill(solved)) {
    body.stillSteps = 0;
    return;
  }
  body.stillSteps += 1;
  if (body.stillSteps < kStepsToSleep) return;
  body.asleep = true;
  body.velocity = vec3f();
  body.angularVelocity = vec3f();
  body.angularMomentum = vec3f();
}

}  // namespace Physics
}  // namespace Veruruve
