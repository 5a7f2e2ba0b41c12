// The kernel's file notifications (Linux inotify) for the files a FileWatch
// follows, so that a save is seen when it happens rather than at the next
// look at the disk.
//
// The directory of each followed file is watched, not the file: editors and
// chamber-build save by writing a new file and renaming it over the old one,
// which a watch on the old file would never see. Only the followed names of
// a directory count; everything else written there is passed over.
//
// Nothing here blocks but waitForNotice. Where notifications are not to be
// had (inotify_init1 fails: no inotify, or the user's limit of instances is
// reached), sharedNotifications() is null and the watches poll as before.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace watch {

// What the kernel said of a followed name since it was last asked.
enum class Notice {
  none,
  // Written to, created, removed, renamed away or touched: the file may
  // still be changing, so it is looked at now and read once it has settled.
  activity,
  // Closed after writing, or renamed into place: the file is whole, and is
  // read at once.
  saved,
};

// How long every followed name must have been quiet before a notice is
// handed out, in seconds: the three files of one build are renamed into
// place one after the other, and are taken as one change. On a busy machine
// a build's renames can lie tens of milliseconds apart; 150 ms still keeps
// a save well within half a second of the frame that shows it.
constexpr double kQuietTime = 0.15;

// One inotify instance and what it has heard. Owns its descriptor.
struct Notifications {
  struct Directory {
    int descriptor;    // inotify's watch descriptor
    std::string path;  // as first given
  };
  struct Followed {
    std::string path;  // as given to follow()
    int directory;     // watch descriptor of its directory; -1: not watched
    std::string name;  // the last part of path
    Notice notice = Notice::none;
  };
  int fd = -1;
  std::vector<Directory> directories;
  std::vector<Followed> followed;
  double lastEventSeconds = -1;  // monotonic time of the last event for a followed name

  Notifications() = default;
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;
  ~Notifications();
};

// A new inotify instance; null when the system gives none.
std::unique_ptr<Notifications> startNotifications();

// The process's one instance, started on first use; null when notifications
// are not available, or when CHAMBER_WATCH_POLLING is set in the environment
// (the tests use it to follow files by polling alone).
Notifications* sharedNotifications();

// Starts hearing of path (a file; its directory is watched). Following a
// path twice is following it once. A directory that cannot be watched (it
// does not exist) leaves the path to polling.
void follow(Notifications& notifications, const std::string& path);

// Reads what the kernel has queued, without waiting, and hands out what was
// heard of path since it was last asked, once every followed name has been
// quiet for kQuietTime; until then, Notice::none, and the notice is kept.
Notice takeNotice(Notifications& notifications, const std::string& path);

// Waits until a notice is ready to be taken for some followed path, at most
// seconds; returns early, false, when a signal arrives. True when a notice
// is ready.
bool waitForNotice(Notifications& notifications, double seconds);

}  // namespace watch
