// chamber-sim's run, with the rows it would print collected instead.
#include <cerrno>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "geometry/read_file.h"
#include "python/world.h"
#include "session/session.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"

using Veruruve::Physics::PhysicsWorld;
using Veruruve::Physics::Volume;

namespace chamber_python {
namespace {

// Deletes the bodies and rooms of a run however it ends.
struct OwnedWorld {
  PhysicsWorld world;
  ~OwnedWorld() {
    for (Volume* body : world.objects) delete body;
    Veruruve::Physics::destroyContainers(world);
  }
};

}  // namespace

SimOptions ParseSimArguments(const std::vector<std::string>& arguments, SimOptions options) {
  std::vector<const char*> argv{"chamber-sim"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::string error;
  if (!SimOptions_Parse(static_cast<int>(argv.size()), argv.data(), &options, &error))
    throw WorldError(WorldError::kValue, error);
  return options;
}

SimOptions ParseSimFile(const std::string& path) {
  // Opened without waiting: a named pipe in the file's place is refused.
  const int fd = OpenFileToRead(path);
  if (fd < 0) {
    const int reason = errno;
    throw FileError(std::string(IsNotRegularFileError(reason) ? "cannot read" : "cannot open") +
                        " options file '" + path + "'",
                    reason, path);
  }
  std::string text;
  const bool ok = ReadRest(fd, &text);
  const int readError = errno;
  close(fd);
  if (!ok) throw FileError("cannot read options file '" + path + "'", readError, path);
  SimOptions options;
  std::string message;
  if (!SimOptions_ParseText(text, path, &options, &message))
    throw WorldError(WorldError::kValue, message);
  return options;
}

void SimulateSteps(const SimOptions& options, const std::string& bytes, std::string* warning,
                   std::vector<std::string>* broken, const std::function<bool()>& interrupted,
                   const AfterStep& afterStep) {
  OwnedWorld owned;
  PhysicsWorld& world = owned.world;
  const ContainerLoadReport report = Containers_LoadMemory(
      world, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // chamber-sim's warning, word for word; the run goes on with the rooms
  // the file holds, as chamber-sim's does.
  if (warning) *warning = Containers_Problem(report, options.ctrPath);

  // As chamber-sim runs: the ball, then before each step the bodies that
  // join and the pushes, then the step.
  Veruruve::Physics::CollisionSphere* ball = Sandbox_MakeBall(options.start);
  ball->velocity = options.velocity;
  world.objects.push_back(ball);
  ReplaySchedule schedule;
  ReplaySchedule_Start(schedule, options);
  std::vector<vec3f> pushes;
  Veruruve::Physics::BreakageWatch breakage;
  std::vector<Veruruve::Physics::BreakageNote> notes;
  for (std::uint64_t step = 1; step <= options.steps; ++step) {
    if (interrupted && step % kStepsBetweenLooks == 0 && interrupted()) throw Interrupted();
    ReplaySchedule_Feed(schedule, step, world, &pushes);
    Veruruve::Physics::stepPhysics(world);
    if (broken) Veruruve::Physics::watchBreakage(breakage, world, step, &notes);
    afterStep(step, world);
  }
  if (broken)
    for (const Veruruve::Physics::BreakageNote& note : notes)
      broken->push_back(Veruruve::Physics::breakageText(note));
}

std::string ReadCheckedContainer(const SimOptions& options) {
  std::string bytes = ReadContainerFile(options.ctrPath, options.ctrWhere);
  // A replay recorded on another container file is refused, as chamber-sim
  // refuses it (the file it reads is the one checked).
  std::string mismatch;
  if (!Replay_CheckContainer(options, &mismatch)) throw WorldError(WorldError::kValue, mismatch);
  return bytes;
}

SimRun RunSimulation(const SimOptions& options, const std::function<bool()>& interrupted) {
  SimRun run;
  const std::string bytes = ReadCheckedContainer(options);
  SimulateSteps(options, bytes, &run.warning, &run.broken, interrupted,
                [&](std::uint64_t step, const PhysicsWorld& world) {
                  if (step % options.every != 0 && step != options.steps) return;
                  for (std::size_t i = 0; i < world.objects.size(); ++i) {
                    const Volume& body = *world.objects[i];
                    run.rows.push_back({step, static_cast<std::uint32_t>(i), body.position.x,
                                        body.position.y, body.position.z, body.velocity.x,
                                        body.velocity.y, body.velocity.z, body.gravity.x,
                                        body.gravity.y, body.gravity.z});
                    run.rooms.push_back(body.containerIndices);
                  }
                });
  return run;
}

}  // namespace chamber_python
