// Reading the chamber's files for a reload, and deciding whether they can
// replace the running chamber.
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "geometry/read_file.h"
#include "testbed/live/live.h"
#include "sandbox/containers.h"
#include "watch/file_watch.h"

namespace {

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// "0.ctr cannot be read", with the reason when it is more than the file
// having gone (a directory, a named pipe, a failed read, no permission).
std::string cannotBeRead(const std::string& path, int reason) {
  if (reason == ENOENT) return path + " cannot be read";
  return path + " cannot be read: " + FileErrorText(reason);
}

// Whether the file at path can be opened for reading; errno says why not.
bool canOpen(const std::string& path) {
  const int fd = OpenFileToRead(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list)
    if (entry == item) return true;
  return false;
}

// The rooms, read from the very bytes whose digest the session's replays
// name.
bool loadRooms(const ChamberFiles& files, LoadedChamber* loaded, std::string* problem) {
  const std::string& path = files.ctrPath;
  if (!exists(path) && files.ctrWasMissing) return true;  // as at start-up: no rooms
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) {
    *problem = cannotBeRead(path, errno);
    return false;
  }
  // Shorter than the room count: a file cut short, most likely one that is
  // being written, never an empty chamber.
  if (bytes.size() < 4) {
    *problem = path + (bytes.empty() ? " is empty" : " ends inside a record");
    return false;
  }
  const ContainerLoadReport report = Containers_LoadMemory(
      loaded->rooms, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (report.truncated) {
    *problem = path + " ends inside a record";
    return false;
  }
  loaded->ctrPresent = true;
  loaded->ctrSha256 = watch::sha256Hex(bytes);
  return true;
}

bool loadModel(const ChamberFiles& files, LoadedChamber* loaded, std::string* problem) {
  const std::string& path = files.objPath;
  if (path.empty() || (!exists(path) && files.objWasMissing)) return true;
  if (!loaded->model.Load(path)) {
    *problem = cannotBeRead(path, errno);
    return false;
  }
  if (loaded->model.triangleCount == 0) {
    *problem = path + " holds no triangles";
    return false;
  }
  // The loader passes over a missing library; one that was there and has
  // gone (or cannot be opened) is a problem, one that never was is not.
  for (const std::string& library : loaded->model.libraries) {
    if (canOpen(library)) continue;
    const int reason = errno;
    if (!exists(library) && contains(files.librariesMissing, library)) {
      loaded->librariesMissing.push_back(library);
      continue;
    }
    *problem = cannotBeRead(library, reason);
    return false;
  }
  loaded->hasModel = true;
  return true;
}

}  // namespace

bool Live_LoadChamber(const ChamberFiles& files, LoadedChamber* loaded, std::string* problem) {
  return loadRooms(files, loaded, problem) && loadModel(files, loaded, problem);
}
