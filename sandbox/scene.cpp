// The scene: the chamber model, the rooms and the ball; its per-frame update
// and its drawing.
#include <GL/gl.h>

#include <cstdio>

#include "core/core.h"
#include "platform/platform.h"
#include "sandbox/containers.h"
#include "sandbox/notices.h"
#include "sandbox/sandbox.h"
#include "testbed/testbed.h"

using Veruruve::Physics::PhysicsObject;
using Veruruve::Physics::Volume;

void Sandbox_Initialize() {
  Core_LogMessage("Sandbox_Initialize");
  Testbed_SceneStarting();
  sandbox.camera.cameraPosition = vec3f(-1, 0.15f, 0);
  sandbox.camera.cameraRestPosition = vec3f(-1, 0.15f, 0);
  sandbox.camera.targetAngles = sandbox.camera.cameraAngles;
  // A reset draws the chamber it finds now, which may have been rebuilt
  // since: the models of the cycles before go, and this cycle's first model
  // becomes entry 0. (Rebuilding the window keeps entry 0.)
  sandbox.modelList.clear();
  Sandbox_LoadTextures();
  // Replaces (and deletes) the rooms of an earlier cycle.
  const ContainerLoadReport rooms = Game_File_Load_Containers(sandbox.world, Testbed_ContainerPath());
  const std::string roomsProblem = Containers_Problem(rooms, Testbed_ContainerPath());
  if (!roomsProblem.empty()) Notices_AddRooms(roomsProblem);

  // A reset starts with a fresh ball as entry 0, so the view and the arrow
  // keys follow it from the start position again; shot balls go with the
  // rest, and every instrument starts off again.
  Testbed_BeforeBall();
  Sandbox_StartBall();
  Testbed_SceneStarted();
}

static void loadModels() {
  std::vector<std::string> noted;
  for (const std::string& name : sandbox.directoryList) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0) {
      printf("%s\n", name.c_str());
      noted.push_back(name);
    }
  }
  Model working;
  for (const std::string& name : noted) {
    working.Load(name);
    const std::string shortFaces = ShortFaceLinesText(working);
    if (!shortFaces.empty()) fprintf(stderr, "%s\n", shortFaces.c_str());
    sandbox.modelList.push_back(working);
  }
}

void Sandbox_LoadTextures() {
  Core_LogMessage("Sandbox_LoadTextures");
  sandbox.directoryList = Platform_ListDirectory(".");
  loadModels();

  Testbed_ContextRebuilt();
  sandbox.chamberList = glGenLists(1);
  glNewList(sandbox.chamberList, GL_COMPILE);
  // Without a model there is nothing to draw; the list stays empty.
  if (!sandbox.modelList.empty()) Sandbox_DrawModel(sandbox.modelList[0]);
  glEndList();

  glfwSetMousePos(core.width / 2, core.height / 2);
  Core_UpdateMouse();
  sandbox.nextStepTime = 0;  // the first frame steps
  sandbox.lastMouse.x = core.mouseX;
  sandbox.lastMouse.y = core.mouseY;
}

std::string Sandbox_ContainersLine(const PhysicsObject& body) {
  std::string line = "Containers: ";
  for (uint32_t index : body.containerIndices) line += std::to_string(index) + " ";
  return line;
}

void Sandbox_Update() {
  Testbed_BeforeSceneUpdate();
  if (Volume* ball = Sandbox_Ball()) sandbox.hudLines.push_back(Sandbox_ContainersLine(*ball));
  // At most one step per frame, at least 0.016 s of frame time apart (more
  // in slow motion, none while paused); slow frames slow the simulation down
  // rather than taking several steps.
  if (Testbed_StepDue()) Testbed_Step();
}

void Sandbox_Render() {
  glPushMatrix();
  Camera_ApplyView();
  glEnable(GL_LIGHTING);
  glCallList(sandbox.chamberList);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  Testbed_AfterChamberDrawn();
  std::vector<vec3f> positions;
  bool boxes = false;
  for (const Volume* body : sandbox.world.objects) {
    positions.push_back(body->position);
    boxes = boxes || body->shape == Veruruve::Physics::Box;
  }
  // The panel's three fixed lines come before this frame's hudLines.
  const int linesBefore = 3 + static_cast<int>(sandbox.hudLines.size());
  for (std::string& line : Overlay_BodyLines(
           positions, Overlay_LineRoom(linesBefore, static_cast<unsigned>(core.height)), boxes))
    sandbox.hudLines.push_back(std::move(line));
  glPopMatrix();
  Core_Begin2D();
  Overlay_Draw();
  Testbed_AfterPanelDrawn();
  Notices_Draw();
  Core_End2D();
  Testbed_EndFrame();
}
