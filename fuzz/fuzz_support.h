// What the fuzz targets share: the check that stops at a finding, and the
// two-room chamber the targets that step a world run in.
#pragma once

#include <cstdlib>

namespace fuzz_support {

// A finding: abort, so that libFuzzer keeps the input and a seed run fails.
inline void check(bool condition) {
  if (!condition) std::abort();
}

// Two rooms side by side, the ball's start in the first, an open face
// between them, gravity turning from one to the other.
constexpr const char* kTwoRooms =
    "room a\n gravity 0 -1 0\n box -1 0 -1 1 1 1\n side +x open\nend\n"
    "room b\n gravity 1 0 0\n box 1 0 -1 3 1 1\n side -x open\nend\n";

}  // namespace fuzz_support
