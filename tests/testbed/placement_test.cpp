// Where the windows first appear: clear of the debug panel and of each
// other, inside the window, at every window size from 640 x 480 up.
#include <gtest/gtest.h>

#include "testbed/ui/ui.h"

namespace {

// The debug panel as the overlay places it: centred across, its bottom 100
// pixels above the window's bottom, 20 pixels a line.
UiRect debugPanel(float width, float height, int lines, float textWidth) {
  const float halfWidth = textWidth / 2 + 10, halfHeight = static_cast<float>(lines) * 10 + 10;
  const float centreY = height - 100 - halfHeight;
  return {width / 2 - halfWidth, centreY - halfHeight, width / 2 + halfWidth,
          centreY + halfHeight};
}

TEST(FirstPlace, ClearOfThePanelAndOfEachOther) {
  struct Size {
    float width, height;
  };
  struct Panel {
    int lines;
    float textWidth;
    const char* what;
  };
  const Size sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1920, 1080}, {640, 1200}, {2000, 480}};
  const Panel panels[] = {
      {7, 330, "the ball alone"},
      {17, 360, "12 balls out"},
      {17, 600, "a panel wider than the side columns"},
      {40, 330, "a panel higher than the window"},
  };
  for (const Size& size : sizes)
    for (const Panel& p : panels) {
      const UiRect panel = debugPanel(size.width, size.height, p.lines, p.textWidth);
      UiRect places[kUiWindowCount];
      for (int w = 0; w < kUiWindowCount; ++w) {
        const UiRect r = Ui_FirstPlace(w, size.width, size.height, panel);
        places[w] = r;
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", " << p.what
                                        << ", window " << w);
        EXPECT_FALSE(UiRect_Overlap(r, panel));
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, size.width);
        EXPECT_LE(r.bottom, size.height);
        EXPECT_GE(r.right - r.left, 90) << "wide enough to show a line and scroll";
        EXPECT_GE(r.bottom - r.top, 60) << "high enough for its title and a line";
        for (int other = 0; other < w; ++other)
          EXPECT_FALSE(UiRect_Overlap(r, places[other])) << "and window " << other;
      }
    }
}

TEST(FirstPlace, TheStatusKeepsTheTopLeftAsThePanelWidens) {
  // From the widest ordinary camera line (384 pixels of text, which leaves
  // a column of about 100 pixels at 640 across) to 50 pixels wider (about
  // seven glyphs more): the overlay stays in the corner, clear
  // of the panel, with room for its narrowest text.
  for (const float width : {640.0f, 800.0f, 1024.0f})
    for (float text = 384; text <= 434; text += 1) {
      const UiRect panel = debugPanel(width, 480, 17, text);
      const UiRect status = Ui_FirstPlace(kStatusOverlay, width, 480, panel);
      SCOPED_TRACE(testing::Message() << width << " across, panel text " << text);
      EXPECT_EQ(status.left, 10);
      EXPECT_EQ(status.top, 10);
      EXPECT_LE(status.right, panel.left);
      EXPECT_GE(status.right - status.left, kStatusLeastWidth);
      for (int w = kStatusOverlay + 1; w < kUiWindowCount; ++w)
        EXPECT_FALSE(UiRect_Overlap(Ui_FirstPlace(w, width, 480, panel), status)) << "window " << w;
    }
}

TEST(FirstPlace, UnderATallStatusOverlay) {
  // The longest status lines wrapped in the narrow column of 640 x 480 and
  // the tallest panel: the windows still keep clear of the overlay.
  struct Case {
    float width, height, statusHeight;
  };
  const Case cases[] = {{640, 480, 250}, {640, 480, 400}, {640, 480, 445},
                        {1024, 768, 200}, {1024, 768, 600}};
  for (const Case& c : cases) {
    const UiRect panel = debugPanel(c.width, c.height, 17, 360);
    const UiRect status = Ui_FirstPlace(kStatusOverlay, c.width, c.height, panel, c.statusHeight);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", status " << c.statusHeight);
    EXPECT_EQ(status.left, 10);
    EXPECT_EQ(status.top, 10) << "at the top left";
    EXPECT_LE(status.right, panel.left);
    const UiRect grown{status.left, status.top, status.right, status.top + c.statusHeight};
    for (int w = kStatusOverlay + 1; w < kUiWindowCount; ++w) {
      const UiRect r = Ui_FirstPlace(w, c.width, c.height, panel, c.statusHeight);
      EXPECT_FALSE(UiRect_Overlap(r, grown)) << "window " << w;
      EXPECT_FALSE(UiRect_Overlap(r, panel)) << "window " << w;
      // Room for a window's title bar and a line (ImGui's least height),
      // inside the screen.
      EXPECT_GE(r.bottom - r.top, 32) << "window " << w;
      EXPECT_LE(r.bottom, c.height) << "window " << w;
    }
  }
}

// The inspector opened for a body keeps clear of it: moved beside it, inside
// the screen and off the panel, its size kept; left where it was when it
// already leaves the body clear or when no side has the room.
TEST(PlaceBeside, TheInspectorKeepsClearOfItsBody) {
  const UiRect panel = debugPanel(1024, 768, 8, 420);
  const UiRect window{720, 10, 1014, 336};  // right of the panel
  struct Case {
    const char* what;
    UiRect body;
    bool moves;
  };
  const Case cases[] = {
      {"a body elsewhere", {100, 100, 140, 140}, false},
      {"under the window", {800, 150, 840, 190}, true},
      {"at the screen's right edge", {990, 20, 1020, 50}, true},
      {"as large as the screen", {0, 0, 1024, 768}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UiRect r = Ui_PlaceBeside(window, c.body, panel, 1024, 768);
    EXPECT_EQ(r.right - r.left, window.right - window.left);
    EXPECT_EQ(r.bottom - r.top, window.bottom - window.top);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, 1024);
    EXPECT_LE(r.bottom, 768);
    const bool moved = r.left != window.left || r.top != window.top;
    EXPECT_EQ(moved, c.moves);
    if (c.moves) {
      EXPECT_FALSE(UiRect_Overlap(r, c.body));
      EXPECT_FALSE(UiRect_Overlap(r, panel));
    }
  }
}

}  // namespace
