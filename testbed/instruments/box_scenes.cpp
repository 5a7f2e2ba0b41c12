// The first scenes of a box testbed, built with K in front of the view: a
// column of five boxes (K) and a pyramid of three rows (Shift+K). The boxes
// are shot boxes like Shift+B's (half-size the radius in force), standing
// on the floor under the ball, upright against the ball's gravity.
#include <cmath>

#include "testbed/instruments/instruments.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::Volume;

namespace {

// How far in front of the ball the scene stands, in half-sizes of a box.
constexpr float kSceneDistance = 6.0f;
// How far to the side of the view's line the scenes stand, in half-sizes.
constexpr float kSceneSide = 4.0f;
// Gap between neighbouring boxes of a row, as a share of the half-size:
// they stand apart, so that nothing pushes them at the start.
constexpr float kRowGap = 0.05f;

// A box made standing (not turned) at position, at rest.
bool placeBox(const vec3f& position) {
  return Instruments_ShootBox(position, vec3f()) != nullptr;
}

}  // namespace

bool Instruments_BuildBoxScene(BoxScene scene) {
  const Volume* player = Sandbox_Ball();
  if (!player) return false;
  const int boxes = scene == BoxScene::kColumn ? 5 : 6;
  if (Instruments_ShotBoxCount() + boxes > kMaxShotBoxes) return false;
  const float h = sandbox.world.settings.radius;
  const float r = static_cast<const Veruruve::Physics::VolumeSphere*>(player)->radius;
  vec3f up = -player->gravity;
  if (!(length(up) > 0)) up = vec3f(0, 1, 0);
  up = normalised(up);
  // The view's direction along the floor, and the floor's other direction.
  vec3f ahead = Instruments_ViewDirection();
  ahead = ahead - dot(ahead, up) * up;
  if (!(length(ahead) > 0)) ahead = std::fabs(up.x) < 0.9f ? cross(up, vec3f(1, 0, 0)) : cross(up, vec3f(0, 0, 1));
  ahead = normalised(ahead);
  const vec3f side = cross(ahead, up);
  // The first box's centre: one half-size above the floor the ball rests
  // on, a little above it so that it settles without a push.
  const vec3f base = player->position + (kSceneDistance * h + r) * ahead + (h - r + 0.01f * h) * up;
  const float step = 2 * h + kRowGap * h;
  // The column to the left of the view's line, the pyramid to the right, so
  // that both stand side by side when both are built.
  if (scene == BoxScene::kColumn) {
    const vec3f at = base - kSceneSide * h * side;
    for (int i = 0; i < 5; ++i)
      if (!placeBox(at + (2.01f * h * static_cast<float>(i)) * up)) return false;
    return true;
  }
  const vec3f at = base + kSceneSide * h * side;
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 3 - row; ++k) {
      const float across = step * (static_cast<float>(k) - 1 + 0.5f * static_cast<float>(row));
      if (!placeBox(at + across * side + (2.01f * h * static_cast<float>(row)) * up)) return false;
    }
  return true;
}
