// Following the chamber's files from the frame loop, and putting a chamber
// read again into the running scene.
#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <utility>

#include "core/core.h"
#include "testbed/live/live.h"
#include "sandbox/notices.h"
#include "platform/platform.h"
#include "testbed/replay/replay_window.h"
#include "sandbox/sandbox.h"
#include "testbed/tuning/tuning_window.h"

// A reload read on a worker thread. The worker owns everything here but
// finished until it is ready; the frame loop then takes loaded, or the
// destructor frees its rooms.
struct ReloadJob {
  ChamberFiles files;                // as they were when the reload began
  std::vector<std::string> changed;  // the files whose change it answers
  LoadedChamber loaded;
  std::string problem;
  bool usable = false;
  std::future<void> finished;

  ReloadJob() = default;
  ReloadJob(const ReloadJob&) = delete;
  ReloadJob& operator=(const ReloadJob&) = delete;
  ~ReloadJob() {
    if (finished.valid()) finished.wait();
    Veruruve::Physics::destroyContainers(loaded.rooms);
  }
};

LiveState live;

namespace {

// How often the directory is listed while it has no OBJ file, seconds.
constexpr double kListingInterval = 0.5;

// The OBJ file the scene draws: the first in the directory's listing order.
std::string firstObjFile() {
  for (const std::string& name : Platform_ListDirectory(".")) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0) return name;
  }
  return std::string();
}

// The files are heard of through the kernel's notifications where it gives
// them, so that a save is taken in the frame after it; the watches poll all
// the same.
watch::FileWatch startFollowing(const std::string& path, double now) {
  return watch::startWatching(path, now, watch::sharedNotifications());
}

// A file that has just appeared: reported once it has settled, like any
// other change.
watch::FileWatch watchFromMissing(const std::string& path) {
  watch::FileWatch watch;
  watch.path = path;
  watch.notifications = watch::sharedNotifications();
  if (watch.notifications) watch::follow(*watch.notifications, path);
  return watch;
}

watch::FileWatch watchLibrary(const std::string& path, double now) {
  return watch::stampOf(path).exists ? startFollowing(path, now) : watchFromMissing(path);
}

// Follows the libraries model names, keeping the watches of those it named
// before.
void followLibraries(const Model& model, double now) {
  std::vector<watch::FileWatch> next;
  for (const std::string& path : model.libraries) {
    bool kept = false;
    for (watch::FileWatch& old : live.libraries) {
      if (old.path == path && !kept) {
        next.push_back(std::move(old));
        old.path.clear();
        kept = true;
      }
    }
    if (!kept) next.push_back(watchLibrary(path, now));
  }
  live.libraries = std::move(next);
}

void followObj(const std::string& path, double now) {
  live.objFollowed = !path.empty();
  live.files.objPath = path;
  live.files.objWasMissing = false;
  if (live.objFollowed) live.obj = startFollowing(path, now);
}

void compileChamber() {
  if (sandbox.chamberList != 0) glDeleteLists(sandbox.chamberList, 1);
  sandbox.chamberList = glGenLists(1);
  glNewList(sandbox.chamberList, GL_COMPILE);
  if (!sandbox.modelList.empty()) Sandbox_DrawModel(sandbox.modelList[0]);
  glEndList();
}

std::string counted(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "0.ctr: 9 rooms" and the like, for the files that changed.
std::string changeSummary(const std::vector<std::string>& changed, const LoadedChamber& loaded) {
  std::string summary;
  for (const std::string& path : changed) {
    if (!summary.empty()) summary += ", ";
    summary += path;
    if (path == live.files.ctrPath)
      summary += ": " + counted(loaded.rooms.containers.size(), "room");
    else if (path == live.files.objPath && loaded.hasModel)
      summary += ": " + counted(static_cast<std::size_t>(loaded.model.triangleCount), "triangle");
  }
  return summary;
}

// Puts a finished reload into the scene, or says why it was not taken.
// True when it was put in.
bool finishReload(ReloadJob& job, double now) {
  LoadedChamber& loaded = job.loaded;
  // A new OBJ may name libraries that are still being written: follow them
  // either way, so that their arrival is noticed.
  if (!loaded.model.libraries.empty() || loaded.hasModel) {
    followLibraries(loaded.model, now);
    live.librariesKnown = true;
  }
  if (!job.usable) {
    live.problem = "Not reloaded: " + job.problem + "; the chamber stays as it was";
    printf("%s\n", live.problem.c_str());
    return false;
  }
  const std::string summary = changeSummary(job.changed, loaded);
  const bool roomsInUse = !loaded.rooms.containers.empty();
  Live_InstallChamber(loaded);
  live.problem.clear();
  // The start-up line about a missing or damaged container file goes once
  // rooms from a good one are in use.
  if (roomsInUse) Notices_RoomsReloaded();
  printf("Reloaded %s\n", summary.c_str());
  return true;
}

// Starts reading the chamber's files on a worker thread.
void startReload(std::vector<std::string> changed) {
  auto job = std::make_shared<ReloadJob>();
  job->files = live.files;
  job->changed = std::move(changed);
  ReloadJob* work = job.get();  // outlived by job, whose destructor waits
  job->finished = std::async(std::launch::async, [work] {
    work->usable = Live_LoadChamber(work->files, &work->loaded, &work->problem);
  });
  live.reload = std::move(job);
}

// Adds the names in more to list that it does not hold yet.
void addChanged(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const std::string& path : more) {
    bool known = false;
    for (const std::string& entry : list) known = known || entry == path;
    if (!known) list.push_back(path);
  }
}

// Gives the reload in flight the rest of this frame's wait and puts it in
// once it is done; then starts the next one for the files that changed
// meanwhile. True when a new chamber was put in.
bool advanceReload(std::chrono::steady_clock::time_point deadline) {
  bool installed = false;
  while (live.reload) {
    if (live.reload->finished.wait_until(deadline) != std::future_status::ready) return installed;
    const std::shared_ptr<ReloadJob> done = std::move(live.reload);
    live.reload.reset();
    installed = finishReload(*done, glfwGetTime()) || installed;
    if (live.changedMeanwhile.empty()) return installed;
    std::vector<std::string> next;
    next.swap(live.changedMeanwhile);
    startReload(std::move(next));
  }
  return installed;
}

}  // namespace

void Live_Start() {
  const double now = glfwGetTime();
  // A reload still being read belongs to the chamber that is going: waited
  // for and dropped.
  live = LiveState();
  // A played-back session keeps the chamber it was recorded on, also once
  // the user has taken it over.
  live.following = !replay.playing;
  live.files.ctrPath = Replay_ContainerPath();
  live.ctr = startFollowing(live.files.ctrPath, now);
  live.files.ctrWasMissing = !live.ctr.known.exists;
  replay.ctrSha256 = live.ctr.knownDigest;
  followObj(firstObjFile(), now);
  live.nextListing = now + kListingInterval;
  // The libraries are known once the scene has read the OBJ: the first look
  // at the files follows them.
}

bool Live_Update() {
  if (!live.following) return false;
  const double now = glfwGetTime();
  // The libraries the scene's model names, once it has loaded one.
  if (!live.librariesKnown && !sandbox.modelList.empty()) {
    live.librariesKnown = true;
    followLibraries(sandbox.modelList[0], now);
    for (const watch::FileWatch& library : live.libraries)
      if (!library.known.exists) live.files.librariesMissing.push_back(library.path);
  }

  std::vector<std::string> changed;
  if (watch::fileChanged(live.ctr, now)) changed.push_back(live.ctr.path);
  if (live.objFollowed) {
    if (watch::fileChanged(live.obj, now)) changed.push_back(live.obj.path);
  } else if (now >= live.nextListing) {
    live.nextListing = now + kListingInterval;
    const std::string appeared = firstObjFile();
    if (!appeared.empty()) {
      live.objFollowed = true;
      live.files.objPath = appeared;
      live.files.objWasMissing = false;
      live.obj = watchFromMissing(appeared);
    }
  }
  for (watch::FileWatch& library : live.libraries)
    if (watch::fileChanged(library, now)) changed.push_back(library.path);
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(kReloadWait));
  if (live.reload)
    addChanged(live.changedMeanwhile, changed);
  else if (!changed.empty())
    startReload(std::move(changed));
  return advanceReload(deadline);
}

void Live_InstallChamber(LoadedChamber& loaded) {
  Veruruve::Physics::PhysicsWorld& world = sandbox.world;
  std::swap(world.containers, loaded.rooms.containers);
  std::swap(world.roomIndex, loaded.rooms.roomIndex);
  Veruruve::Physics::destroyContainers(loaded.rooms);
  if (loaded.hasModel) {
    if (sandbox.modelList.empty())
      sandbox.modelList.push_back(std::move(loaded.model));
    else
      sandbox.modelList[0] = std::move(loaded.model);
  }
  compileChamber();
  live.files.ctrWasMissing = !loaded.ctrPresent;
  live.files.librariesMissing = loaded.librariesMissing;
  replay.ctrSha256 = loaded.ctrSha256;
  // The bodies and the session begin again on the new rooms, as at start-up;
  // the instruments keep their settings.
  Sandbox_StartBall();
  Replay_BeginSession();
}

std::vector<std::string> Live_StatusLines() {
  // The settings file is followed as the chamber's files are: its problem
  // shows with theirs.
  std::vector<std::string> lines = Tuning_FileProblemLines();
  if (!live.problem.empty()) lines.insert(lines.begin(), live.problem);
  return lines;
}
