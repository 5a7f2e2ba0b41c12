// chamber-sim: the chamber's physics without a window, for scripted and
// repeatable experiments. Prints the trajectory as CSV on standard output.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "geometry/read_file.h"
#include "physics/physics.h"
#include "session/session.h"
#include "sandbox/containers.h"
#include "sandbox/sandbox.h"
#include "tools/chamber-sim/compare.h"
#include "tools/chamber-sim/options.h"
#include "tools/chamber-sim/step_times.h"

using namespace Veruruve::Physics;

namespace {

// Where the rows go: standard output, or a comparison with a saved CSV.
struct RowSink {
  CsvComparison* comparison = nullptr;
  bool differs = false;
};

// False once a compared row differs (the message is printed then).
bool emit(RowSink& sink, const std::string& row) {
  if (!sink.comparison) {
    std::fputs(row.c_str(), stdout);
    return true;
  }
  std::string error;
  if (CsvComparison_Row(*sink.comparison, row, &error)) return true;
  std::fprintf(stderr, "chamber-sim: %s\n", error.c_str());
  sink.differs = true;
  return false;
}

bool printRow(RowSink& sink, std::uint64_t step, std::size_t index, const PhysicsObject& body,
              bool orientation) {
  std::string row = Replay_CsvRow(step, index, body.position, body.velocity, body.gravity,
                                  body.containerIndices.data(), body.containerIndices.size());
  if (orientation) row = Replay_CsvRowWithOrientation(std::move(row), body.orientation);
  return emit(sink, row);
}

using Clock = std::chrono::steady_clock;

std::uint64_t nanosecondsSince(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

void printStats(std::uint64_t steps, std::size_t bodies, std::size_t rooms,
                const StepTimes& times, std::uint64_t loadNanoseconds,
                const StepProfileTotals& profile) {
  std::fprintf(stderr, "stats: steps %llu\n", static_cast<unsigned long long>(steps));
  std::fprintf(stderr, "stats: bodies %zu\n", bodies);
  std::fprintf(stderr, "stats: rooms %zu\n", rooms);
  std::fprintf(stderr, "stats: step median %.3f us\n", StepTimes_Quantile(times, 0.5) / 1e3);
  std::fprintf(stderr, "stats: step p99 %.3f us\n", StepTimes_Quantile(times, 0.99) / 1e3);
  std::fprintf(stderr, "stats: load %.3f ms\n", static_cast<double>(loadNanoseconds) / 1e6);
  for (const ProfileRow& row : profileRows(profile)) {
    if (row.unit.empty())
      std::fprintf(stderr, "stats: profile %s average %.3f, largest %.0f\n", row.name.c_str(),
                   row.average, row.largest);
    else
      std::fprintf(stderr, "stats: profile %s average %.3f %s, largest %.3f %s\n",
                   row.name.c_str(), row.average, row.unit.c_str(), row.largest,
                   row.unit.c_str());
  }
}

// The bodies are the world's objects, the ball first; whoever made the
// world deletes them.
void addBall(PhysicsWorld& world, const SimOptions& options) {
  CollisionSphere* ball = Sandbox_MakeBall(options.start);
  ball->velocity = options.velocity;
  world.objects.push_back(ball);
}

// Steps the world through the options' steps: just before each step the
// settings, bodies and pushes of that step go in, as the program's keys
// would put them. times, when given, receives the time of each stepPhysics
// call; afterStep(step) runs after each step and returns false to end the
// run there.
template <typename AfterStep>
void runSteps(PhysicsWorld& world, const SimOptions& options, StepTimes* times,
              AfterStep afterStep) {
  ReplaySchedule schedule;
  ReplaySchedule_Start(schedule, options);
  std::vector<vec3f> pushes;
  for (std::uint64_t step = 1; step <= options.steps; ++step) {
    ReplaySchedule_Feed(schedule, step, world, &pushes);
    if (times) {
      const Clock::time_point stepStart = Clock::now();
      stepPhysics(world);
      StepTimes_Add(*times, nanosecondsSince(stepStart));
    } else {
      stepPhysics(world);
    }
    if (!afterStep(step)) return;
  }
}

// The bits a run ends with, to check that a second run of the same steps
// ends alike.
std::vector<vec3f> endState(const PhysicsWorld& world) {
  std::vector<vec3f> state;
  for (const Volume* body : world.objects)
    for (const vec3f& v : {body->position, body->velocity, body->gravity, body->force,
                           body->angularMomentum})
      state.push_back(v);
  return state;
}

bool sameBits(const std::vector<vec3f>& a, const std::vector<vec3f>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(vec3f)) == 0);
}

// The same steps again, each measured: a measured step reads the clock
// between its phases, which would otherwise weigh on the step times of the
// first run. The rooms move into a world of their own (their index belongs
// to the list's storage, which moves with it) and are handed back. True
// unless the run ends in other bits than the first one, which would be a
// fault of the measuring.
bool measureSteps(PhysicsWorld& world, const SimOptions& options, const std::vector<vec3f>& end,
                  StepProfileTotals* totals) {
  PhysicsWorld measured;
  measured.containers.swap(world.containers);
  measured.roomIndex = world.roomIndex;
  StepProfile profile;
  measured.profile = &profile;
  addBall(measured, options);
  runSteps(measured, options, nullptr, [&](std::uint64_t) {
    addStep(*totals, profile);
    return true;
  });
  const bool same = sameBits(endState(measured), end);
  for (Volume* body : measured.objects) delete body;
  world.containers.swap(measured.containers);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!SimOptions_Parse(argc, argv, &options, &error)) {
    std::fprintf(stderr, "chamber-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(SimOptions_Usage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    std::printf("chamber-sim %s\n", CHAMBER_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  PhysicsWorld world;
  const Clock::time_point loadStart = Clock::now();
  const ContainerLoadReport report = Containers_Load(world, options.ctrPath.c_str());
  const std::uint64_t loadNanoseconds = nanosecondsSince(loadStart);
  const std::string problem = Containers_Problem(report, options.ctrPath);
  if (!report.opened || report.readError) {
    destroyContainers(world);
    // Named by the line that gave it, when it came from an options file.
    std::fprintf(stderr, "chamber-sim: %s%s%s\n", options.ctrWhere.c_str(),
                 options.ctrWhere.empty() ? "" : ": ", problem.c_str());
    return 2;
  }
  if (!problem.empty()) std::fprintf(stderr, "chamber-sim: warning: %s\n", problem.c_str());
  if (!Replay_CheckContainer(options, &error)) {
    destroyContainers(world);
    std::fprintf(stderr, "chamber-sim: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<FileInput> savedFile;
  std::istream saved(nullptr);
  CsvComparison comparison;
  RowSink sink;
  if (!options.comparePath.empty()) {
    // Opened without waiting: a directory or a named pipe is refused here.
    const int fd = OpenFileToRead(options.comparePath);
    if (fd < 0) {
      const int reason = errno;
      destroyContainers(world);
      std::fprintf(stderr, "chamber-sim: cannot open '%s' to compare with: %s\n",
                   options.comparePath.c_str(), FileErrorText(reason).c_str());
      return 2;
    }
    savedFile = std::make_unique<FileInput>(fd);
    saved.rdbuf(savedFile.get());
    comparison.saved = &saved;
    comparison.file = savedFile.get();
    comparison.name = options.comparePath;
    sink.comparison = &comparison;
  }

  addBall(world, options);
  bool same = emit(sink, options.orientation ? Replay_CsvHeaderWithOrientation() : Replay_CsvHeader());
  StepTimes times;
  // A body that leaves the chamber or breaks is said once on stderr; the rows
  // and the exit status stay as they are.
  BreakageWatch breakage;
  std::vector<BreakageNote> broken;
  if (same)
    runSteps(world, options, options.stats ? &times : nullptr, [&](std::uint64_t step) {
      watchBreakage(breakage, world, step, &broken);
      for (const BreakageNote& note : broken)
        std::fprintf(stderr, "chamber-sim: warning: %s\n", breakageText(note).c_str());
      broken.clear();
      if (step % options.every != 0 && step != options.steps) return true;
      for (std::size_t i = 0; same && i < world.objects.size(); ++i)
        same = printRow(sink, step, i, *world.objects[i], options.orientation);
      return same;
    });
  if (same && sink.comparison) {
    std::string error;
    if (CsvComparison_End(comparison, &error)) {
      std::printf("chamber-sim: all %llu rows identical to %s\n",
                  static_cast<unsigned long long>(comparison.rows - 1), comparison.name.c_str());
    } else {
      std::fprintf(stderr, "chamber-sim: %s\n", error.c_str());
      sink.differs = true;
    }
  }
  if (options.stats) {
    StepProfileTotals profile;
    if (!measureSteps(world, options, endState(world), &profile) && same) {
      std::fprintf(stderr,
                   "chamber-sim: the measured run for --stats ended in other bits than the run\n");
      sink.differs = true;
    }
    printStats(options.steps, world.objects.size(), world.containers.size(), times,
               loadNanoseconds, profile);
  }
  for (Volume* body : world.objects) delete body;
  destroyContainers(world);
  // A saved file that could not be read is no difference: the run was not
  // compared with it.
  if (comparison.readFailed) return 2;
  if (sink.differs) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
