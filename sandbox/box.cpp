// Box bodies: cubes made the way a room is made, face by face.
#include "sandbox/sandbox.h"

using Veruruve::Physics::CollisionBox;

namespace {

// The six faces of the cube of half-size s, in the order they are added and
// each with its vertices in order: the shared vertex list (the corners the
// contact tests try, in that order) follows from it, and with it every
// contact's bits.
std::vector<Veruruve::Physics::Polygon> cubeFaces(float s) {
  return {{vec3f(-s, -s, -s), vec3f(s, -s, -s), vec3f(s, -s, s), vec3f(-s, -s, s)},
          {vec3f(-s, s, -s), vec3f(-s, s, s), vec3f(s, s, s), vec3f(s, s, -s)},
          {vec3f(-s, -s, -s), vec3f(-s, s, -s), vec3f(s, s, -s), vec3f(s, -s, -s)},
          {vec3f(-s, -s, s), vec3f(s, -s, s), vec3f(s, s, s), vec3f(-s, s, s)},
          {vec3f(-s, -s, -s), vec3f(-s, -s, s), vec3f(-s, s, s), vec3f(-s, s, -s)},
          {vec3f(s, -s, -s), vec3f(s, s, -s), vec3f(s, s, s), vec3f(s, -s, s)}};
}

}  // namespace

CollisionBox* Sandbox_MakeBox(const vec3f& position, const Veruruve::Tuning::Settings& settings) {
  CollisionBox* box = new CollisionBox();
  // Half-size: the radius in force, so that the cube just holds a ball of
  // the same size.
  for (Veruruve::Physics::Polygon& face : cubeFaces(settings.radius))
    box->addFace(std::move(face), 0);
  box->mass = settings.mass;
  box->position = position;
  box->orientation.w = 1;
  box->orientation.x = 0;
  box->orientation.y = 0;
  box->orientation.z = 0;
  box->gravity = vec3f(0, -1, 0);
  // Its first broad phase reads the corners through the world transform:
  // computed now, they are where the box is rather than at the origin.
  Veruruve::Physics::updateTransforms(*box);
  return box;
}

float Sandbox_BoxHalfSize(const Veruruve::Physics::CollisionBox& box) {
  // The first corner is (-s, -s, -s).
  return box.vertices.empty() ? 0.0f : -box.vertices[0].x;
}

bool Sandbox_IsMadeBox(const Veruruve::Physics::CollisionBox& box) {
  const std::vector<Veruruve::Physics::Polygon> faces = cubeFaces(Sandbox_BoxHalfSize(box));
  if (box.collisionFaces.size() != faces.size()) return false;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const Veruruve::Physics::CollisionFace& face = box.collisionFaces[i];
    if (face.flags != 0 || face.vertices != faces[i]) return false;
  }
  return true;
}
