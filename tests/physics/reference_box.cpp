/*
 * Adds a polygon to a room as a face the plain way: each vertex joins the room's shared vertex
 * list only if no equal one is there yet, the face gets its centroid, the normal of its first
 * three vertices and white colour, and the room centre becomes the mean of every face centroid.
 */
#include "tests/physics/reference_step.h"

namespace reference {

using namespace Veruruve::Physics;

void addFacePlainSearch(CollisionBox& box, Polygon polygon, std::uint32_t flags) {
  // Fewer than three vertices give no normal, so such a polygon is dropped.
  if (polygon.size() < 3) return;
  CollisionFace face;
  vec3f sum;
  for (const vec3f& v : polygon) {
    sum += v;
    bool found = false;
    for (const vec3f& s : box.vertices) {
      if (s == v) {
        found = true;
        break;
      }
    }
    if (!found) box.vertices.push_back(v);
  }
  const auto n = static_cast<std::uint32_t>(polygon.size());
  face.centroid = sum / static_cast<float>(n);
  const vec3f& a = polygon[0];
  face.normal = normalised(cross(polygon[1] - a, polygon[2] - a));
  for (float& c : face.colour) c = 1;
  face.vertexCount = n;
  face.vertices = std::move(polygon);
  face.flags = flags;
  box.collisionFaces.push_back(std::move(face));
  vec3f centroids;
  for (const CollisionFace& f : box.collisionFaces) centroids += f.centroid;
  box.centre = centroids / static_cast<float>(box.collisionFaces.size());
}

}  // namespace reference
