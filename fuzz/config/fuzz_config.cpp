// Feeds arbitrary bytes as "config.dat" to the program's own use of it: the
// window opened from it (through the scripted window library of the tests),
// the aspect ratio of the projection, and the file saved again. The values
// are taken only with a colour depth of 16 or 32, the window is asked for
// exactly what was taken, and what the program saves reads back as the
// same four values.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "core/core.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

namespace {

using fuzz_support::check;

std::string directory;

void removeDirectory() {
  unlink((directory + "/config.dat").c_str());
  rmdir(directory.c_str());
}

int quietErrors = -1;  // /dev/null, put in place of stderr around the window

// A private working directory, removed at exit, and a quiet console: the
// reader logs a label on every call.
bool prepare() {
  char pattern[] = "/tmp/chamber-fuzz-config-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
  directory = pattern;
  atexit(removeDirectory);
  if (!freopen("/dev/null", "w", stdout)) abort();
  quietErrors = open("/dev/null", O_WRONLY);
  if (quietErrors < 0) abort();
  return true;
}

// A window that does not open is reported on stderr, which the fuzzer
// writes its own figures to: quiet only while the window opens.
void openWindowQuietly() {
  fflush(stderr);
  const int saved = dup(2);
  dup2(quietErrors, 2);
  Core_OpenWindow();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
}

struct Taken {
  int width, height, bitDepth, windowMode;
};

Taken taken() { return {core.width, core.height, core.bitDepth, core.windowMode}; }

bool operator==(const Taken& a, const Taken& b) {
  return a.width == b.width && a.height == b.height && a.bitDepth == b.bitDepth &&
         a.windowMode == b.windowMode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = prepare();
  (void)ready;
  if (FILE* file = fopen("config.dat", "wb")) {
    fwrite(data, 1, size, file);
    fclose(file);
  }
  Fake_Reset();
  core = CoreState();
  openWindowQuietly();
  const Taken read = taken();
  // Only a depth of 16 or 32 is ever taken from the file.
  check(read.bitDepth == 16 || read.bitDepth == 32);
  // The window is asked for what was taken, with the depth's bits.
  check(fake.opens.size() == 1);
  const FakeOpenCall& call = fake.opens[0];
  check(call.width == read.width && call.height == read.height && call.mode == read.windowMode);
  check(read.bitDepth == 32 ? call.red == 8 && call.green == 8 && call.alpha == 8
                            : call.red == 5 && call.green == 6 && call.alpha == 0);
  const double aspect = Core_AspectRatio();
  check(aspect == aspect && aspect >= 0);  // never NaN, never negative
  check(aspect <= 4294967295.0);           // finite: a height of 0 gives 1
  // What the program saves reads back as the values it had.
  Core_Initialize_SaveConfig();
  core = CoreState();
  core.bitDepth = 32;
  Core_Initialize_LoadConfig();
  check(taken() == read);
  glfwTerminate();
  return 0;
}
