// Drawing a model's triangles with its materials' colours.
#include <GL/gl.h>

#include "sandbox/sandbox.h"

namespace {

// The last material of the model with this name, or null.
const Material* findMaterial(const Model& model, const std::string& name) {
  const Material* found = nullptr;
  for (const Material& material : model.materials)
    if (material.name == name) found = &material;
  return found;
}

}  // namespace

void Sandbox_DrawModel(const Model& model) {
  glBegin(GL_TRIANGLES);
  glColor3f(1, 1, 1);
  // The name in force, "" before the first triangle; looked up again only
  // where a triangle's name differs from it.
  static const std::string kNoName;
  const std::string* current = &kNoName;
  bool skip = false;
  const int32_t vertexCount = static_cast<int32_t>(model.vertices.size());
  for (int32_t t = 0; t < model.triangleCount && t < static_cast<int32_t>(model.triangles.size());
       ++t) {
    const Triangle& triangle = model.triangles[t];
    const std::string& name = model.MaterialName(triangle);
    if (name != *current) {
      current = &name;
      // A name that matches no material keeps the colour in force.
      if (const Material* material = findMaterial(model, name)) {
        glColor3f(material->diffuse[0], material->diffuse[1], material->diffuse[2]);
        skip = material->emissive[0] + material->emissive[1] + material->emissive[2] > 0;
      } else {
        skip = false;
      }
    }
    if (skip) continue;
    bool inRange = true;
    for (int32_t index : triangle.vertexIndex) inRange = inRange && index >= 0 && index < vertexCount;
    if (!inRange) continue;
    for (int k = 0; k < 3; ++k) {
      const vec3f n = model.CornerNormal(triangle, k);
      const vec3f& v = model.vertices[triangle.vertexIndex[k]];
      glNormal3f(n.x, n.y, n.z);
      glVertex3f(v.x, v.y, v.z);
    }
  }
  glEnd();
}
