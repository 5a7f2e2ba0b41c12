// The status overlay on an ImGui context without a renderer: every line
// shows, wrapped to its room; it stays over the windows and takes no input.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/testbed/ui_fixture.h"

namespace {

// The longest settings line there is: every setting changed.
const std::string kSettingsLine =
    "Physics: gravity 0.0123456 integration 1.23456 tangential 0.123456 restitution 0.654321 "
    "overcorrection 1.23456 spin 12.3456 damping 0.0123456 passes 17 mass 123.456 radius "
    "0.0234567";

class StatusOverlayTest : public UiTest {
 protected:
  ImGuiWindow* overlay() { return ImGui::FindWindowByName(kStatusOverlayName); }

  // The rows in a window that sizes itself (ImGui's auto-fit), wrapped and
  // scaled as the overlay draws them, given frames to settle: the size the
  // overlay has to show at once.
  ImVec2 settledSize(const std::vector<UiStatusLine>& lines, const UiRect& place, float scale) {
    const float text = std::max(60.0f, place.right - place.left - 2 * ImGui::GetStyle().WindowPadding.x);
    ImVec2 size;
    for (int i = 0; i < 3; ++i)
      frame([&] {
        ImGui::SetNextWindowPos(ImVec2(place.left, place.top + 400));
        ImGui::Begin("reference", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::SetWindowFontScale(scale);
        // Broken where the scaled font reaches the room's edge.
        const std::vector<UiStatusRow> rows = StatusOverlay_Rows(lines, text);
        ImGui::PushTextWrapPos(ImGui::GetStyle().WindowPadding.x + text);
        for (const UiStatusRow& row : rows) {
          if (row.continuation) ImGui::Indent(kStatusContinuationIndent);
          ImGui::TextUnformatted(row.text.c_str());
          if (row.continuation) ImGui::Unindent(kStatusContinuationIndent);
        }
        ImGui::PopTextWrapPos();
        size = ImGui::GetWindowSize();
        ImGui::End();
      });
    return size;
  }
};

TEST_F(StatusOverlayTest, EveryLineShowsWrappedToItsRoom) {
  const std::vector<UiStatusLine> lines = {
      {"PAUSED", false},
      {"Step rate 1/64 (1024 ms per step)", false},
      {kSettingsLine, false},
      {"Not reloaded: 0.ctr ends inside a record; the chamber stays as it was", true}};
  struct Room {
    float left, width;
  };
  const Room rooms[] = {{10, kStatusLeastWidth}, {10, 104}, {10, 300}, {10, 1000}};
  for (const Room room : rooms) {
    SCOPED_TRACE(testing::Message() << "room " << room.width << " pixels wide");
    const UiRect place{room.left, 10, room.left + room.width, 100};
    // Two frames: an auto-sized window takes its size in the second.
    for (int i = 0; i < 2; ++i) frame([&] { StatusOverlay_Draw(lines, place); });
    const ImGuiWindow* w = overlay();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Pos.x, place.left);
    EXPECT_EQ(w->Pos.y, place.top);
    EXPECT_LE(w->Size.x, room.width) << "wrapped within the room";
    // Every line, however long, in a window that holds all of it unscrolled.
    EXPECT_EQ(w->ScrollMax.y, 0);
    EXPECT_LE(w->ContentSize.y, w->InnerRect.GetHeight() + 1);
    EXPECT_NEAR(w->Size.y, StatusOverlay_Height(lines, room.width), 1)
        << "the height the windows under it are placed by";
    if (room.width < 300) {
      EXPECT_GT(w->Size.y, place.bottom - place.top) << "grown downwards";
    }
  }
  // A line as wide as the window stays on one line.
  const float oneLine = StatusOverlay_Height({{"PAUSED", false}}, 1000);
  EXPECT_EQ(StatusOverlay_Height({{kSettingsLine, false}}, 2000), oneLine);
  EXPECT_GT(StatusOverlay_Height({{kSettingsLine, false}}, 200), 3 * oneLine / 2);
}

TEST_F(StatusOverlayTest, EveryLineShowsInTheNarrowestColumnOf640x480) {
  // The program's font, a 640 x 480 window, and every status line there can
  // be at once, in the narrowest column the overlay keeps the corner in.
  const char* vera = std::getenv("CHAMBER_TEST_FONT");
  Ui_DestroyContext();
  Ui_CreateContext(vera ? vera : "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf");
  input.width = 640;
  input.height = 480;
  const std::vector<UiStatusLine> lines = {
      {"PAUSED", false},
      {"Step rate 1/64 (1024 ms per step)", false},
      {"No ball shot: 64 balls is the most", false},
      {"Step 123456 of 234567 (replay), 3600 back", false},
      {kSettingsLine, false},
      {"Not reloaded: 0.ctr ends inside a record; the chamber stays as it was", true}};
  const UiRect place{10, 10, 10 + kStatusLeastWidth, 100};
  for (int i = 0; i < 2; ++i) frame([&] { StatusOverlay_Draw(lines, place); });
  const ImGuiWindow* w = overlay();
  ASSERT_NE(w, nullptr);
  EXPECT_LE(w->Size.x, kStatusLeastWidth) << "clear of the panel beside it";
  EXPECT_EQ(w->ScrollMax.y, 0);
  EXPECT_LE(w->ContentSize.y, w->InnerRect.GetHeight() + 1) << "every row shows";
  EXPECT_LE(w->Pos.y + w->Size.y, 470) << "inside the screen";
}

TEST_F(StatusOverlayTest, ShowsWholeFromItsFirstFrameAndWhenARowIsAdded) {
  // A film's first frame is the overlay's first, and its last may be the
  // first with a new row (PAUSED at a replay's end): each must show every
  // row, not the size of the frame before.
  const std::vector<UiStatusLine> first = {{"Step 3 of 20 (replay)", false}};
  std::vector<UiStatusLine> more = {{"PAUSED", false}, {"Step 20 of 20 (replay)", false},
                                    {kSettingsLine, false}};
  const struct {
    float width;
    int screenHeight;  // low screens draw the overlay's text smaller
  } cases[] = {{104, 768}, {300, 768}, {1000, 768}, {300, 120}, {200, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " pixels wide, screen " << c.screenHeight);
    SetUp();
    input.height = c.screenHeight;
    const UiRect place{10, 10, 10 + c.width, 100};
    frame([&] { StatusOverlay_Draw(first, place); });
    const ImGuiWindow* w = overlay();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Hidden) << "drawn in its first frame";
    EXPECT_GT(w->DrawList->VtxBuffer.Size, 0);
    const ImVec2 firstSize = w->Size;
    const float scale = w->FontWindowScale;
    const ImVec2 settled = settledSize(first, place, scale);
    EXPECT_EQ(firstSize.x, settled.x);
    EXPECT_EQ(firstSize.y, settled.y);

    frame([&] { StatusOverlay_Draw(more, place); });
    const ImVec2 moreSize = w->Size;
    const ImVec2 expected = settledSize(more, place, w->FontWindowScale);
    EXPECT_EQ(moreSize.x, expected.x);
    // Never past the screen's bottom margin: only there a row may be cut.
    EXPECT_EQ(moreSize.y, std::min(expected.y, std::max(kStatusHeight, c.screenHeight - 10 - place.top)));
  }
}

TEST_F(StatusOverlayTest, LinesBreakAtBlanksOnly) {
  frame([] {});  // the font in use
  const std::vector<UiStatusLine> lines = {{kSettingsLine, false}, {"PAUSED", true}};
  for (float width : {60.0f, 90.0f, 150.0f, 300.0f, 2000.0f}) {
    SCOPED_TRACE(testing::Message() << width << " pixels");
    const std::vector<UiStatusRow> rows = StatusOverlay_Rows(lines, width);
    ASSERT_GE(rows.size(), 2u);
    // The rows give back each line whole, word for word.
    std::string first;
    size_t r = 0;
    for (; r < rows.size() && (r == 0 || rows[r].continuation); ++r) {
      first += (r ? " " : "") + rows[r].text;
      EXPECT_FALSE(rows[r].fault);
      // Wider than the room only when the row is a single word.
      if (ImGui::CalcTextSize(rows[r].text.c_str()).x >
          width - (rows[r].continuation ? kStatusContinuationIndent : 0)) {
        EXPECT_EQ(rows[r].text.find(' '), std::string::npos) << rows[r].text;
      }
    }
    EXPECT_EQ(first, kSettingsLine);
    ASSERT_EQ(r, rows.size() - 1);
    EXPECT_EQ(rows[r].text, "PAUSED");
    EXPECT_TRUE(rows[r].fault && !rows[r].continuation);
    if (width >= 2000) {
      EXPECT_EQ(rows.size(), 2u) << "room for the whole line";
    }
  }
}

TEST_F(StatusOverlayTest, NothingWithoutLines) {
  frame([] { StatusOverlay_Draw({}, UiRect{10, 10, 200, 100}); });
  EXPECT_EQ(overlay(), nullptr);
  EXPECT_EQ(StatusOverlay_Height({}, 200), 0);
  EXPECT_TRUE(Ui_WindowsReport().empty());
}

TEST_F(StatusOverlayTest, OverTheWindowsAndTakingNoInput) {
  const UiRect place{10, 10, 300, 100};
  const std::vector<UiStatusLine> lines = {{"PAUSED", false}};
  bool helpOpen = true;
  const auto draw = [&] {
    HelpWindow_Draw(&helpOpen, {{"P", "pause"}}, UiRect{0, 0, 400, 300});
    StatusOverlay_Draw(lines, place);
  };
  for (int i = 0; i < 2; ++i) frame(draw);
  // A click on the help window where the overlay covers it: the overlay
  // lets it through (the window is focused, the pointer not taken by the
  // overlay) and stays in front of the window it brought forward.
  input.mouseX = 20;
  input.mouseY = 20;
  frame(draw);
  EXPECT_EQ(ImGui::GetCurrentContext()->HoveredWindow, ImGui::FindWindowByName("Keys (F1)"));
  click(20, 20, draw);
  frame(draw);
  const ImVector<ImGuiWindow*>& order = ImGui::GetCurrentContext()->Windows;
  EXPECT_EQ(order.back(), overlay()) << "drawn last, over every window";
  // Nothing of the overlay's is kept among the places.
  EXPECT_EQ(Ui_SavePlaces().find(kStatusOverlayName), std::string::npos);
}

TEST_F(StatusOverlayTest, TheReportListsTheShownWindows) {
  bool helpOpen = true;
  const auto draw = [&] {
    if (helpOpen) HelpWindow_Draw(&helpOpen, {{"P", "pause"}}, UiRect{20, 120, 320, 420});
    StatusOverlay_Draw({{"PAUSED", false}}, UiRect{10, 10, 300, 100});
  };
  for (int i = 0; i < 2; ++i) frame(draw);
  const std::string report = Ui_WindowsReport();
  EXPECT_NE(report.find("window\tKeys (F1)\t20 120 320 420\t"), std::string::npos) << report;
  EXPECT_NE(report.find("window\tStatus\t10 10 "), std::string::npos) << report;
  EXPECT_EQ(report.find("Debug##Default"), std::string::npos) << report;
  helpOpen = false;
  frame(draw);
  EXPECT_EQ(Ui_WindowsReport().find("Keys (F1)"), std::string::npos) << "a closed window goes";
}

}  // namespace
