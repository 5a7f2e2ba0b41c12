// Directory listing and sleep, over POSIX, and the retrying of display calls.
#include <dirent.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/platform.h"

std::vector<std::string> Platform_ListDirectory(const char* path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

void Platform_Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, since tv_nsec must stay below one second.
  timespec request{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep writes the time left back into request, so an interrupting signal resumes the sleep
  // for the rest instead of restarting it.
  while (nanosleep(&request, &request) == -1 && errno == EINTR) {
  }
}

namespace {
int displayFailuresReported = 0;

bool keyboardTaken = false;
// Since the keyboard was last given back: the keys seen up at least once.
// Every other key counts as still held from typing.
std::set<int> keysSeenUp;
bool keysGivenBack = false;
}  // namespace

void Platform_TakeKeyboard(bool taken) {
  // Only the change from taken to free starts the hold-back; taking twice or giving back twice
  // leaves it as it is.
  if (keyboardTaken && !taken) {
    keysGivenBack = true;
    keysSeenUp.clear();
  }
  keyboardTaken = taken;
}

bool Platform_KeyboardTaken() { return keyboardTaken; }

void Platform_ResetKeyboard() {
  keyboardTaken = false;
  keysGivenBack = false;
  keysSeenUp.clear();
}

int Platform_GateKey(int key, int raw) {
  if (keyboardTaken) return GLFW_RELEASE;
  // After a give-back, a key reads up until it is once seen released: Enter held when a field
  // closes reads GLFW_RELEASE until raw is GLFW_RELEASE, then follows raw.
  if (!keysGivenBack || keysSeenUp.count(key)) return raw;
  if (raw == GLFW_RELEASE) keysSeenUp.insert(key);
  return GLFW_RELEASE;
}

bool Platform_TryDisplayCall(const char* what, const std::function<bool()>& attempt,
                             const std::function<std::string()>& lastError) {
  for (int i = 0; i < Platform_DisplayAttempts; ++i) {
    // The sleep comes only between tries: 8 tries and 7 sleeps of 125 ms, about 0.9 s.
    if (i > 0) Platform_Sleep(Platform_DisplayRetryMilliseconds);
    if (attempt()) return true;
  }
  const std::string error = lastError();
  std::fprintf(stderr, "chamber: %s: %s\n", what, error.empty() ? "no error text" : error.c_str());
  ++displayFailuresReported;
  return false;
}

int Platform_DisplayFailuresReported() { return displayFailuresReported; }
