// The windows' places per size of the program's window: a place kept at one
// size is used at that size, and never lands on the debug panel at another.
#include <imgui.h>
#include <imgui_internal.h>

#include "tests/testbed/ui_fixture.h"

namespace {

class PlacesTest : public UiTest {
 protected:
  // The help window at the size given, with the panel where the program's
  // is at that size; returns where it shows.
  UiRect helpAt(float width, float height) {
    input.width = width;
    input.height = height;
    const UiRect panel = panelAt(width, height);
    const UiRect first = Ui_FirstPlace(kHelpWindow, width, height, panel);
    const std::vector<UiKeyRow> rows = HelpWindow_Rows();
    for (int f = 0; f < 2; ++f)
      frame([&] {
        Ui_SetPanel(panel);
        HelpWindow_Draw(&open, rows, first);
      });
    const ImGuiWindow* w = ImGui::FindWindowByName("Keys (F1)");
    return {w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  }
  // The debug panel's box with its usual eight lines: 440 pixels wide,
  // centred, its bottom 100 pixels above the window's.
  static UiRect panelAt(float width, float height) {
    return {width / 2 - 220, height - 100 - 180, width / 2 + 220, height - 100};
  }
  bool open = true;
};

constexpr const char* kAt1024 =
    "[Window][Keys (F1)]\nPos=300,220\nSize=400,200\nCollapsed=0\n\n"
    "[Places][1024x768]\nKeys (F1)=300,220,400,200\n\n";

TEST_F(PlacesTest, APlaceOfAnotherSizeThatLandsOnThePanelIsNotUsed) {
  Ui_LoadPlaces(kAt1024);
  const UiRect at640 = helpAt(640, 480);
  EXPECT_FALSE(UiRect_Overlap(at640, panelAt(640, 480)));
  EXPECT_LE(at640.right, 640);
  EXPECT_LE(at640.bottom, 480);
}

TEST_F(PlacesTest, EachSizeGetsItsOwnPlaceBack) {
  Ui_LoadPlaces(kAt1024);
  const UiRect at1024 = helpAt(1024, 768);
  EXPECT_EQ(at1024.left, 300);
  EXPECT_EQ(at1024.top, 220);
  const UiRect at640 = helpAt(640, 480);
  EXPECT_FALSE(UiRect_Overlap(at640, panelAt(640, 480)));
  // Back at 1024 x 768: the place kept there, not the 640 x 480 one.
  const UiRect again = helpAt(1024, 768);
  EXPECT_EQ(again.left, 300);
  EXPECT_EQ(again.top, 220);
  // Both sizes' places are written.
  const std::string text = Ui_SavePlaces();
  EXPECT_NE(text.find("[Places][1024x768]\nKeys (F1)=300,220,400,200\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[Places][640x480]\nKeys (F1)="), std::string::npos) << text;
}

// A places text written by hand (or before places were kept per size) is
// taken as it is, where it says.
TEST_F(PlacesTest, AHandWrittenPlaceIsTakenAsItIs) {
  Ui_LoadPlaces("[Window][Keys (F1)]\nPos=0,0\nSize=620,330\nCollapsed=0\n\n");
  const UiRect at640 = helpAt(640, 480);
  EXPECT_EQ(at640.left, 0);
  EXPECT_EQ(at640.right, 620);
}

// Damaged lines of a size's section are passed over; the rest is read.
TEST_F(PlacesTest, DamagedPlacesAreIgnored) {
  Ui_LoadPlaces(
      "[Places][0x480]\nKeys (F1)=1,2,3,4\n\n[Places][640x480]\nKeys (F1)=nan,0,100,100\n"
      "=1,2,3,4\nKeys (F1)=5,6,-7,8\nKeys (F1)\n\n[Places][1024x768junk]\nKeys (F1)=1,2,3,4\n\n");
  const UiRect at640 = helpAt(640, 480);
  EXPECT_FALSE(UiRect_Overlap(at640, panelAt(640, 480)));
  EXPECT_EQ(Ui_SavePlaces().find("[Places][0x480]"), std::string::npos);
}

// The panel grows upwards with each ball: a window it grows under goes back
// to its first place, clear of it, once the button is up.
TEST_F(PlacesTest, AWindowThePanelGrowsUnderMovesOff) {
  Ui_LoadPlaces(kAt1024);
  helpAt(1024, 768);
  const UiRect tall{292, 100, 732, 668};  // the panel with many lines
  const UiRect first = Ui_FirstPlace(kHelpWindow, 1024, 768, tall);
  const std::vector<UiKeyRow> rows = HelpWindow_Rows();
  const auto draw = [&] {
    Ui_SetPanel(tall);
    HelpWindow_Draw(&open, rows, first);
  };
  input.mouseButtons[0] = true;  // held: the user may be moving it
  frame(draw);
  frame(draw);
  const ImGuiWindow* w = ImGui::FindWindowByName("Keys (F1)");
  EXPECT_EQ(w->Pos.x, 300);
  input.mouseButtons[0] = false;
  frame(draw);
  frame(draw);
  const UiRect now{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  EXPECT_FALSE(UiRect_Overlap(now, tall));
  EXPECT_EQ(now.left, first.left);
  EXPECT_EQ(now.top, first.top);
}

}  // namespace
