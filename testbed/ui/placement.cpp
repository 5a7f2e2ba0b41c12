// Where each window first appears: in the room the debug panel leaves, the
// panel's brackets never covered. Later the user moves them where they like.
#include <algorithm>
#include <vector>

#include "testbed/ui/ui.h"

namespace {

constexpr float kMargin = 10;  // pixels from the window's edges
constexpr float kGap = 6;      // pixels between windows, and from the panel
// A region narrower or lower than this holds no window.
constexpr float kSmallestWidth = 100;
constexpr float kSmallestHeight = 80;

// Beside the panel and under it. (Not above it: the panel grows upwards
// with every ball shot, while its bottom stays where it is.)
enum Region { kLeft, kRight, kBottom, kRegionCount };

// Each window's regions in the order it prefers them; the strip under the
// panel is always there to fall back on.
const Region kPreferences[kUiWindowCount][3] = {
    {kLeft, kRight, kBottom},      // status
    {kLeft, kRight, kBottom},      // help
    {kRight, kLeft, kBottom},      // plots
    {kBottom, kBottom, kBottom},   // settings
    {kRight, kLeft, kBottom},      // profile
    {kBottom, kBottom, kBottom},   // timeline
};

float width(const UiRect& r) { return r.right - r.left; }
float height(const UiRect& r) { return r.bottom - r.top; }

bool roomy(const UiRect& r) { return width(r) >= kSmallestWidth && height(r) >= kSmallestHeight; }

// The status overlay needs less: its narrowest lines. At 640 pixels the
// column left of the widest camera line is about 100 pixels, right at the
// windows' threshold; at that threshold the status would jump under the
// panel whenever the panel's text widened by a glyph.
bool roomyForStatus(const UiRect& r) {
  return width(r) >= kStatusLeastWidth && height(r) >= kSmallestHeight;
}

}  // namespace

bool UiRect_Overlap(const UiRect& a, const UiRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

UiRect Ui_FirstPlace(int window, float windowWidth, float windowHeight, const UiRect& panel,
                     float statusHeight) {
  // The panel, clipped to the window (it rises above the top in a low one).
  const float panelBottom = std::min(panel.bottom, windowHeight);
  UiRect regions[kRegionCount];
  regions[kLeft] = {kMargin, kMargin, panel.left - kGap, panelBottom};
  regions[kRight] = {panel.right + kGap, kMargin, windowWidth - kMargin, panelBottom};
  regions[kBottom] = {kMargin, panelBottom + kGap, windowWidth - kMargin, windowHeight - kMargin};
  // The status overlay keeps the top of the left column; when its lines
  // reach below the panel, the strip under the panel starts under them.
  UiRect statusSlot = regions[kLeft];
  const float statusBottom = statusSlot.top + std::max(statusHeight, kStatusHeight);
  statusSlot.bottom = std::min(statusSlot.bottom, statusBottom);
  const bool statusLeft = roomyForStatus(regions[kLeft]);
  if (statusLeft) {
    regions[kLeft].top = statusSlot.bottom + kGap;
    if (statusBottom + kGap > regions[kBottom].top) {
      // The lines reach below the panel: the strip starts right of them
      // where that leaves room, else under them.
      UiRect beside = regions[kBottom];
      beside.left = statusSlot.right + kGap;
      if (roomy(beside))
        regions[kBottom] = beside;
      else
        regions[kBottom].top = statusBottom + kGap;
    }
  }

  // Every window's region, in window order; then each region is shared
  // out among its windows (columns top to bottom, strips left to right).
  int chosen[kUiWindowCount];
  for (int w = 0; w < kUiWindowCount; ++w) {
    chosen[w] = kBottom;
    if (w == kStatusOverlay && statusLeft) {
      chosen[w] = kLeft;
      continue;
    }
    for (Region r : kPreferences[w])
      if (roomy(regions[r])) {
        chosen[w] = r;
        break;
      }
  }
  if (window == kStatusOverlay && statusLeft) return statusSlot;
  std::vector<int> sharing;
  for (int w = 0; w < kUiWindowCount; ++w)
    if (chosen[w] == chosen[window] && !(w == kStatusOverlay && statusLeft))
      sharing.push_back(w);
  const int index =
      static_cast<int>(std::find(sharing.begin(), sharing.end(), window) - sharing.begin());
  const float count = static_cast<float>(sharing.size());
  UiRect place = regions[chosen[window]];
  // A window lower than the strip under the panel still leaves the window.
  place.bottom = std::max(place.bottom, place.top + 1);
  // Shared along the region's longer side.
  if (height(place) > width(place)) {
    const float share = (height(place) - kGap * (count - 1)) / count;
    place.top += static_cast<float>(index) * (share + kGap);
    place.bottom = place.top + share;
  } else {
    const float share = (width(place) - kGap * (count - 1)) / count;
    place.left += static_cast<float>(index) * (share + kGap);
    place.right = place.left + share;
  }
  return place;
}

UiRect Ui_PlaceBeside(const UiRect& window, const UiRect& body, const UiRect& panel,
                      float screenWidth, float screenHeight) {
  if (!UiRect_Overlap(window, body)) return window;
  const float w = width(window), h = height(window);
  const auto fits = [&](const UiRect& r) {
    return r.left >= 0 && r.top >= 0 && r.right <= screenWidth && r.bottom <= screenHeight &&
           !UiRect_Overlap(r, body) && !UiRect_Overlap(r, panel);
  };
  // Level with the body on its right or left, then under or over it; each
  // slid along that side to stay inside the screen.
  const float top = std::min(std::max(body.top, kMargin), screenHeight - kMargin - h);
  const float left = std::min(std::max(body.left, kMargin), screenWidth - kMargin - w);
  const UiRect candidates[] = {
      {body.right + kGap, top, body.right + kGap + w, top + h},
      {body.left - kGap - w, top, body.left - kGap, top + h},
      {left, body.bottom + kGap, left + w, body.bottom + kGap + h},
      {left, body.top - kGap - h, left + w, body.top - kGap},
  };
  for (const UiRect& r : candidates)
    if (fits(r)) return r;
  return window;
}
