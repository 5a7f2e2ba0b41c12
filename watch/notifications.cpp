// inotify on the directories of the followed files.
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "watch/notifications.h"

namespace watch {
namespace {

// Every event that can mean a followed file changed; the file's own
// directory events (IN_IGNORED, IN_Q_OVERFLOW) come unasked.
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;

double monotonicSeconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What one event says of its name, on top of what was heard before: a save
// makes the file whole; any write, creation or removal after it makes it
// unsettled again; a change of attributes alone only asks for a look.
Notice combine(Notice before, uint32_t mask) {
  if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return Notice::saved;
  if (mask & (IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM)) return Notice::activity;
  if (mask & IN_ATTRIB) return before == Notice::none ? Notice::activity : before;
  return before;
}

void everyFollowed(Notifications& n, int directory, Notice notice) {
  for (Notifications::Followed& f : n.followed) {
    if (directory >= 0 && f.directory != directory) continue;
    f.notice = notice;
    if (directory >= 0) f.directory = -1;
  }
}

void handle(Notifications& n, const struct inotify_event& event, double now) {
  if (event.mask & IN_Q_OVERFLOW) {
    // Events were lost: every followed file is looked at again.
    everyFollowed(n, -1, Notice::activity);
    n.lastEventSeconds = now;
    return;
  }
  if (event.mask & IN_IGNORED) {
    // The directory is gone (or was unmounted): its files are left to
    // polling, and looked at once now.
    n.directories.erase(std::remove_if(n.directories.begin(), n.directories.end(),
                                       [&](const Notifications::Directory& d) { return d.descriptor == event.wd; }),
                        n.directories.end());
    everyFollowed(n, event.wd, Notice::activity);
    n.lastEventSeconds = now;
    return;
  }
  if (event.len == 0) return;  // of the directory itself
  const char* name = event.name;
  for (Notifications::Followed& f : n.followed) {
    if (f.directory != event.wd || f.name != name) continue;
    f.notice = combine(f.notice, event.mask);
    n.lastEventSeconds = now;
  }
}

// Reads every queued event, without waiting.
void drain(Notifications& n) {
  alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t length = read(n.fd, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) return;  // EAGAIN: nothing more
    const double now = monotonicSeconds();
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      handle(n, *event, now);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

bool anyNotice(const Notifications& n) {
  for (const Notifications::Followed& f : n.followed)
    if (f.notice != Notice::none) return true;
  return false;
}

// Seconds until every followed name has been quiet for kQuietTime.
double untilQuiet(const Notifications& n) { return n.lastEventSeconds + kQuietTime - monotonicSeconds(); }

int watchDirectory(Notifications& n, const std::string& directory) {
  const int descriptor = inotify_add_watch(n.fd, directory.c_str(), kEvents | IN_ONLYDIR);
  if (descriptor < 0) return -1;
  for (const Notifications::Directory& d : n.directories)
    if (d.descriptor == descriptor) return descriptor;  // the same directory by another name
  n.directories.push_back({descriptor, directory});
  return descriptor;
}

}  // namespace

Notifications::~Notifications() {
  if (fd >= 0) close(fd);
}

std::unique_ptr<Notifications> startNotifications() {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  auto notifications = std::make_unique<Notifications>();
  notifications->fd = fd;
  return notifications;
}

Notifications* sharedNotifications() {
  static const std::unique_ptr<Notifications> shared =
      std::getenv("CHAMBER_WATCH_POLLING") ? nullptr : startNotifications();
  return shared.get();
}

void follow(Notifications& n, const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return;
  const std::string directory =
      slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
  for (Notifications::Followed& f : n.followed) {
    if (f.path != path) continue;
    // A directory that could not be watched before may exist now.
    if (f.directory < 0) f.directory = watchDirectory(n, directory);
    return;
  }
  n.followed.push_back({path, watchDirectory(n, directory), name, Notice::none});
}

Notice takeNotice(Notifications& n, const std::string& path) {
  drain(n);
  for (Notifications::Followed& f : n.followed) {
    if (f.path != path || f.notice == Notice::none) continue;
    if (untilQuiet(n) > 0) return Notice::none;
    const Notice notice = f.notice;
    f.notice = Notice::none;
    return notice;
  }
  return Notice::none;
}

bool waitForNotice(Notifications& n, double seconds) {
  const double deadline = monotonicSeconds() + seconds;
  for (;;) {
    drain(n);
    double wait = deadline - monotonicSeconds();
    if (anyNotice(n)) {
      const double quiet = untilQuiet(n);
      if (quiet <= 0) return true;
      wait = std::fmin(wait, quiet);
    }
    if (wait <= 0) return false;
    struct pollfd readable = {n.fd, POLLIN, 0};
    const int milliseconds = static_cast<int>(std::ceil(wait * 1000));
    if (poll(&readable, 1, milliseconds) < 0 && errno == EINTR) return false;
  }
}

}  // namespace watch
