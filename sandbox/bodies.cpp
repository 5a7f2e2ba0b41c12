// The scene's record and the bodies in its world: the ball, entry 0, and
// those that join it.
#include "sandbox/sandbox.h"

using Veruruve::Physics::Volume;

SandboxState sandbox;

namespace {

// Deletes the bodies; the contacts, which point at them, go too.
void destroyBodies() {
  for (Volume* body : sandbox.world.objects) delete body;
  sandbox.world.objects.clear();
  sandbox.world.contacts.clear();
  sandbox.world.stepContacts.clear();
}

}  // namespace

Volume* Sandbox_Ball() {
  return sandbox.world.objects.empty() ? nullptr : sandbox.world.objects[0];
}

void Sandbox_StartBall() {
  destroyBodies();
  sandbox.world.objects.push_back(Sandbox_MakeBall(vec3f(0, 0.5f, 0), sandbox.world.settings));
}

void Sandbox_Destroy() {
  destroyBodies();
  Veruruve::Physics::destroyContainers(sandbox.world);
}
