// What the instruments draw in the overlay projection, beside the debug
// panel and never inside it: the status lines.
#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "core/core.h"
#include "testbed/instruments/help.h"
#include "testbed/instruments/instruments.h"
#include "testbed/instruments/overlay_layout.h"
#include "testbed/live/live.h"
#include "sandbox/notices.h"
#include "sandbox/sandbox.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"

namespace {

const float kYellow[4] = {1, 1, 0.3f, 1};

float textWidth(const std::string& text) { return static_cast<float>(Font_TextWidth(text.c_str())); }

}  // namespace

OverlayLayoutInput Instruments_OverlayLayoutInput() {
  OverlayLayoutInput input;
  input.windowWidth = static_cast<float>(static_cast<unsigned>(core.width));
  input.windowHeight = static_cast<float>(static_cast<unsigned>(core.height));
  const OverlayPanel& panel = sandbox.panel;
  input.panel = {panel.centreX - panel.halfWidth, panel.centreY - panel.halfHeight,
                 panel.centreX + panel.halfWidth, panel.centreY + panel.halfHeight};
  // The rewind and replay step line goes under the instruments' own.
  input.statusLines = Instruments_StatusLines();
  for (const std::string& line : Replay_StatusLines()) input.statusLines.push_back(line);
  for (const std::string& line : Tuning_StatusLines()) input.statusLines.push_back(line);
  // The settings panel takes the strip under the debug panel, and the
  // notices the window's bottom-left lines: the instruments keep off both.
  const float bottomLines =
      static_cast<float>(Notices_Lines().size() + Live_StatusLines().size());
  float reservedTop = input.windowHeight;
  if (bottomLines > 0)
    reservedTop = std::min(reservedTop, input.windowHeight - 10 - 20 * bottomLines);
  if (reservedTop < input.windowHeight)
    input.reserved.push_back({0, reservedTop, input.windowWidth, input.windowHeight});
  input.textWidth = textWidth;
  // Below its top-left corner a line reaches the font's tallest glyph and
  // its descenders (about a third of that).
  const float ascent = static_cast<float>(core.font.maxTop);
  input.textHeight = ascent + ascent / 3 + 1;
  return input;
}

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
  if (core.frameTimer.total < instruments.boxLimitNoticeUntil)
    lines.push_back("No box shot: " + std::to_string(kMaxShotBoxes) + " boxes is the most");
  return lines;
}

void Instruments_DrawOverlay() {
  const OverlayLayout layout = OverlayLayout_Compute(Instruments_OverlayLayoutInput());
  for (const PlacedLine& line : layout.status) Font_Print(line.x, line.y, line.text.c_str(), kYellow);
}
