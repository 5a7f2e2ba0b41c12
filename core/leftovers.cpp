// Cleaning up after a writer that was killed: a replacement's temporary file
// ("NAME.PID.tmp") stays behind when its process dies between writing it and
// renaming it into place, and a replay's ".csv" stays without its ".txt"
// when the process dies between the save's two renames.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/core.h"

namespace {

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "replay-0001" with four digits or more, as Replay_BaseName and
// Screenshot_Name write them.
bool numbered(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() < prefix.size() + 4 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return allDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// A film: F10's "video-NNNN.mp4", or any MP4 or GIF --video was asked
// to write.
bool film(const std::string& name) {
  for (const char* ending : {".mp4", ".gif"}) {
    const std::string suffix = ending;
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

// A file this program replaces whole.
bool ownFile(const std::string& name) {
  return name == "config.dat" || name == "messages.txt" || name == "physics.txt" ||
         numbered(name, "replay-", ".txt") || numbered(name, "replay-", ".csv") ||
         numbered(name, "screenshot-", ".png") || film(name);
}

// The process id of "NAME.PID.tmp" when sweep takes NAME for a file of this
// program's; 0 when the name is anything else. The id is written without
// leading zeros.
template <typename Sweep>
pid_t writerOf(const std::string& name, std::string* target, const Sweep& sweep) {
  const std::string suffix = ".tmp";
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos) return 0;
  const std::string digits = stem.substr(dot + 1);
  if (!allDigits(digits) || digits[0] == '0' || digits.size() > 9) return 0;
  *target = stem.substr(0, dot);
  if (!sweep(*target)) return 0;
  return static_cast<pid_t>(std::atol(digits.c_str()));
}

// kill with no signal only asks whether the process exists; EPERM says it
// does, under another user.
bool alive(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

bool regularFile(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// Removes from directory the temporary files "NAME.PID.tmp" of dead writers
// whose NAME sweep takes.
template <typename Sweep>
std::vector<std::string> removeLeftovers(const std::string& directory, const Sweep& sweep) {
  std::vector<std::string> names;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
    if (!listing) return {};
    while (const dirent* entry = readdir(listing.get())) names.push_back(entry->d_name);
  }
  std::vector<std::string> removed;
  const std::string prefix = directory + "/";
  for (const std::string& name : names) {
    std::string target;
    const pid_t writer = writerOf(name, &target, sweep);
    if (writer <= 0 || alive(writer) || !regularFile(prefix + name)) continue;
    if (unlink((prefix + name).c_str()) != 0) continue;
    removed.push_back(name);
    // A replay's ".txt" is renamed into place after its ".csv": the ".txt"
    // still waiting as a temporary file with the ".csv" already in place is a
    // save cut short between the two, whose ".csv" is no session.
    if (numbered(target, "replay-", ".txt")) {
      const std::string base = target.substr(0, target.size() - 4);
      if (!exists(prefix + target) && regularFile(prefix + base + ".csv") &&
          unlink((prefix + base + ".csv").c_str()) == 0)
        removed.push_back(base + ".csv");
    }
  }
  return removed;
}

}  // namespace

std::vector<std::string> Core_RemoveLeftovers(const std::string& directory) {
  return removeLeftovers(directory, ownFile);
}

std::vector<std::string> Core_RemoveFilmLeftovers(const std::string& directory,
                                                  const std::string& filmName) {
  return removeLeftovers(directory,
                         [&](const std::string& name) { return film(name) || name == filmName; });
}
