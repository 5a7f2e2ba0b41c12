// The settings file "config.dat": width, height, colour depth and window
// mode, one unsigned decimal number per line.
#include <unistd.h>

#include <cstdio>

#include "core/core.h"
#include "geometry/read_file.h"

void Core_Initialize_LoadConfig() {
  Core_LogMessage("Core_Initialize_LoadConfig");
  unsigned width = 0, height = 0, depth = 0, mode = 0;
  // Opened without waiting, then read as a text stream: a named pipe or a
  // directory in its place reads as no file.
  const int fd = OpenFileToRead("config.dat");
  FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (fd >= 0 && !file) close(fd);
  if (file) {
    // A value that cannot be read stays 0, and so do the ones after it.
    for (unsigned* field : {&width, &height, &depth, &mode})
      if (fscanf(file, "%u", field) != 1) break;
    fclose(file);
  }
  // Only the colour depth is checked; a file with any other depth is ignored
  // whole, so the defaults stay.
  if (depth == 16 || depth == 32) {
    core.width = static_cast<int>(width);
    core.height = static_cast<int>(height);
    core.bitDepth = static_cast<int>(depth);
    core.windowMode = static_cast<int>(mode);
  }
}

void Core_Initialize_SaveConfig() {
  Core_LogMessage("Core_Initialize_SaveConfig");
  // The size the window has, except for a full-screen one, which keeps the
  // size it was asked for (the screen's own mode may be larger).
  const bool fullScreen = core.fullScreenAskedWidth > 0 || core.fullScreenAskedHeight > 0;
  const int width = fullScreen ? core.fullScreenAskedWidth : core.width;
  const int height = fullScreen ? core.fullScreenAskedHeight : core.height;
  char text[64];
  snprintf(text, sizeof text, "%u\n%u\n%u\n%u\n", static_cast<unsigned>(width),
           static_cast<unsigned>(height), static_cast<unsigned>(core.bitDepth),
           static_cast<unsigned>(core.windowMode));
  // When the file cannot be written the old one stays as it was, and the
  // display-mode change that asked for the save reopens with its values.
  Core_ReplaceFile("config.dat", text);
}
