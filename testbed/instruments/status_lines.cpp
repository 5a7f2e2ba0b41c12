// The instruments' status lines, shown by the windows' status overlay.
#include <string>
#include <vector>

#include "core/core.h"
#include "testbed/instruments/instruments.h"

std::vector<std::string> Instruments_StatusLines() {
  std::vector<std::string> lines;
  if (instruments.paused) lines.push_back("PAUSED");
  if (instruments.slowMotion > 0) {
    const int interval = 16 << instruments.slowMotion;
    lines.push_back("Step rate 1/" + std::to_string(1 << instruments.slowMotion) + " (" +
                    std::to_string(interval) + " ms per step)");
  }
  if (core.frameTimer.total < instruments.ballLimitNoticeUntil)
    lines.push_back("No ball shot: " + std::to_string(kMaxShotBalls) + " balls is the most");
  return lines;
}
