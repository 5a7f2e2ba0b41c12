// The instruments' status lines, shown by the windows' status overlay.
#include <string>
#include <vector>

#include "core/core.h"
#include "testbed/instruments/instruments.h"

// Gathers the lines in a fixed order (pause, slow rate, fast rate, then the two shot-limit
// notices) and returns an empty list when none applies.
std::vector<std::string> Instruments_StatusLines() {
  std::vector<std::string> lines;
  if (instruments.paused) lines.push_back("PAUSED");
  if (instruments.slowMotion > 0) {
    // Each slow-motion level doubles the interval from 16 ms. For example, level 2 gives 16 << 2 =
    // 64 ms per step and a rate of 1/4.
    const int interval = 16 << instruments.slowMotion;
    lines.push_back("Step rate 1/" + std::to_string(1 << instruments.slowMotion) + " (" +
                    std::to_string(interval) + " ms per step)");
  }
  if (instruments.fastMotion > 0) {
    const int steps = Instruments_StepsPerFrame();
    lines.push_back("Step rate " + std::to_string(steps) + " (" + std::to_string(steps) +
                    " steps per 16 ms)");
  }
  // Each notice shows only while the frame timer's total is below the time stored for it.
  if (core.frameTimer.total < instruments.ballLimitNoticeUntil)
    lines.push_back("No ball shot: " + std::to_string(kMaxShotBalls) + " balls is the most");
  if (core.frameTimer.total < instruments.boxLimitNoticeUntil)
    lines.push_back("No box shot: " + std::to_string(kMaxShotBoxes) + " boxes is the most");
  return lines;
}
