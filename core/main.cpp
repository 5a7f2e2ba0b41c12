#include <malloc.h>

#include <cstdio>

#include "core/core.h"
#include "launch/launch.h"
#include "testbed/testbed.h"

int main(int argc, char** argv) {
  // --help, --version, a bad command line, and the move into DIRECTORY, all
  // before anything else.
  const int prepared = Launch_Prepare(argc, argv);
  if (prepared != Launch_Continue) return prepared;
  // A replay file is someone else's: it is checked whole before any window
  // opens.
  if (!launchOptions.replayPath.empty()) {
    std::string error;
    if (!Testbed_LoadReplay(launchOptions.replayPath, &error)) {
      fprintf(stderr, "chamber: %s\n", error.c_str());
      return 2;
    }
    if (!launchOptions.video.path.empty()) Testbed_PrepareReplayFilm(launchOptions.video);
  }
  // The software OpenGL driver builds each frame in freshly allocated blocks
  // and frees them again; with glibc's default trimming the heap shrinks
  // after every frame and each new frame page-faults its memory back in,
  // which costs several times the drawing itself. Keep the memory instead.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const int exitCode = Core_Run();
  return exitCode != 0 ? exitCode : Testbed_ExitCode();
}
