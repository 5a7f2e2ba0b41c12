// Balls shot into the scene with B: spheres like the player's ball, in the
// same world, so they meet the rooms and each other. Boxes shot with Shift+B:
// cubes around a ball of the same size, which meet the rooms only.
#include <cmath>

#include "testbed/instruments/instruments.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::Volume;

// Bodies after entry 0 (the player's ball) of the shape: every later body
// was shot or played back.
static int shotCount(std::int32_t shape) {
  const auto& bodies = sandbox.world.objects;
  int count = 0;
  for (size_t i = 1; i < bodies.size(); ++i) count += bodies[i]->shape == shape ? 1 : 0;
  return count;
}

int Instruments_ShotBallCount() { return shotCount(Veruruve::Physics::Sphere); }

int Instruments_ShotBoxCount() { return shotCount(Veruruve::Physics::Box); }

Volume* Instruments_ShootBall(const vec3f& position, const vec3f& velocity) {
  if (!Sandbox_Ball() || Instruments_ShotBallCount() >= kMaxShotBalls) return nullptr;
  Volume* ball = Sandbox_MakeBall(position, sandbox.world.settings);
  ball->velocity = velocity;
  Veruruve::Physics::updateTransforms(*ball);
  sandbox.world.objects.push_back(ball);  // the scene deletes it with the others
  return ball;
}

Volume* Instruments_ShootBox(const vec3f& position, const vec3f& velocity) {
  if (!Sandbox_Ball() || Instruments_ShotBoxCount() >= kMaxShotBoxes) return nullptr;
  Volume* box = Sandbox_MakeBox(position, sandbox.world.settings);
  box->velocity = velocity;
  sandbox.world.objects.push_back(box);  // the scene deletes it with the others
  return box;
}

vec3f Instruments_ViewDirection() {
  // The view turns the world by pitch, then yaw, then the inverse basis; the
  // eye's forward (0, 0, -1) turned back through basis x yaw x pitch.
  const Camera& camera = sandbox.camera;
  const double pitch = static_cast<double>(camera.cameraAngles.x) * M_PI / 180.0;
  const double yaw = static_cast<double>(camera.cameraAngles.y) * M_PI / 180.0;
  const vec3f eye(static_cast<float>(-std::sin(yaw) * std::cos(pitch)),
                  static_cast<float>(std::sin(pitch)),
                  static_cast<float>(-std::cos(yaw) * std::cos(pitch)));
  const mat4f& b = sandbox.cameraBasis;
  return vec3f(b[0] * eye.x + b[4] * eye.y + b[8] * eye.z,
               b[1] * eye.x + b[5] * eye.y + b[9] * eye.z,
               b[2] * eye.x + b[6] * eye.y + b[10] * eye.z);
}

void Instruments_ShootFromCamera() {
  const Volume* player = Sandbox_Ball();
  if (!player) return;
  const vec3f direction = normalised(Instruments_ViewDirection());
  Instruments_ShootBall(player->position + kShotStartDistance * direction, kShotSpeed * direction);
}

void Instruments_ShootBoxFromCamera() {
  const Volume* player = Sandbox_Ball();
  if (!player) return;
  const vec3f direction = normalised(Instruments_ViewDirection());
  Instruments_ShootBox(player->position + kShotStartDistance * direction, kShotSpeed * direction);
}
