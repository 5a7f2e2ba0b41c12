// The plots window: each plot's latest and largest value, and all four
// drawn in a window of any size.
#include <imgui_internal.h>

#include "tests/testbed/ui_fixture.h"

namespace {

TEST(PlotFigures, LatestAndLargestOfEachPlot) {
  std::deque<PlotSample> samples;
  EXPECT_FALSE(Plot_Figures(0, samples).any) << "no steps: no latest value";
  samples.push_back({0.0, 0.5f, 3, 10.0f, 0.2f});
  samples.push_back({0.016, 0.25f, 7, 0.0f, 1.5f});
  samples.push_back({0.032, 0.125f, 2, 1.0f, 0.1f});
  struct Case {
    const char* label;
    float latest, largest;
  };
  const Case cases[kPlotCount] = {
      {"Ball speed (units/step)", 0.125f, 0.5f},
      {"Contacts per step", 2, 7},
      {"Gravity turn (degrees/step)", 1, 10},
      {"Step time (ms)", 0.1f, 1.5f},
  };
  for (int p = 0; p < kPlotCount; ++p) {
    EXPECT_STREQ(Plot_Label(p), cases[p].label);
    const PlotFigures f = Plot_Figures(p, samples);
    EXPECT_TRUE(f.any);
    EXPECT_EQ(f.latest, cases[p].latest) << cases[p].label;
    EXPECT_EQ(f.largest, cases[p].largest) << cases[p].label;
  }
}

class PlotsWindowTest : public UiTest {};

// However small the window, every chart is drawn (the window scrolls), and
// at its first place the four share its height.
TEST_F(PlotsWindowTest, AllFourChartsAtAnySize) {
  std::deque<PlotSample> samples;
  for (int i = 0; i < 625; ++i)
    samples.push_back({i * 0.016, 0.01f * static_cast<float>(i % 7), i % 3, 0, 0.3f});
  for (UiRect place : {UiRect{10, 10, 130, 90}, UiRect{700, 10, 1010, 500}}) {
    Ui_DestroyContext();
    Ui_CreateContext(nullptr);
    bool open = true;
    auto draw = [&] { PlotsWindow_Draw(&open, samples, 10, place); };
    frame(draw);
    frame(draw);
    ImGuiWindow* window = ImGui::FindWindowByName("Plots: the last 10 s of steps (F4)###Plots");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Pos.x, place.left);
    EXPECT_EQ(window->Size.y, place.bottom - place.top);
    // The last chart's bottom, in the window's content: within what it
    // scrolls over.
    EXPECT_LE(window->ContentSize.y + window->WindowPadding.y * 2,
              window->ScrollMax.y + window->Size.y + 1);
    EXPECT_TRUE(open);
  }
}

}  // namespace

namespace {

// The first frame has the scrollbar the window keeps: a window just made too
// low for its charts scrolls from its first frame, and one that holds them
// never shows a scrollbar. (ImGui itself decides from the frame before.)
TEST_F(PlotsWindowTest, TheFirstFrameHasTheScrollbarOfTheNext) {
  std::deque<PlotSample> samples(100);
  const Veruruve::Physics::StepProfileTotals totals;
  struct Case {
    UiRect place;
    bool withProfile, scrolls;
    const char* what;
  } cases[] = {
      {{528, 135, 630, 254}, false, true, "640 x 480, three windows in the right column"},
      {{528, 10, 630, 192}, true, true, "640 x 480 with the profile"},
      {{700, 10, 1010, 300}, true, true, "a tall profile over a low window"},
      {{700, 10, 1010, 300}, false, false, "charts that fit"},
      {{700, 10, 1010, 740}, true, false, "charts and profile that fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ui_DestroyContext();
    Ui_CreateContext(nullptr);
    bool open = true;
    auto draw = [&] { PlotsWindow_Draw(&open, samples, 10, c.place, c.withProfile ? &totals : nullptr); };
    frame(draw);
    ImGuiWindow* window = ImGui::FindWindowByName("###Plots");
    ASSERT_NE(window, nullptr);
    const bool first = window->ScrollbarY;
    frame(draw);
    frame(draw);
    EXPECT_EQ(window->ScrollbarY, c.scrolls) << "as the content needs";
    EXPECT_EQ(first, window->ScrollbarY) << "from the first frame on";
  }
}

}  // namespace
