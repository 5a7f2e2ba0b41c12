// The step profile's section in the plots window: a row of now / average /
// largest per figure, folded away with its header, and a Reset that clears
// the totals.
#include <imgui_internal.h>

#include "tests/testbed/ui_fixture.h"

namespace {

using Veruruve::Physics::StepProfile;
using Veruruve::Physics::StepProfileTotals;

const char* const kPlotsTitle = "Plots: the last 10 s of steps (F4)###Plots";

// A step with the given number of contact passes and some of each figure.
StepProfile stepWithPasses(int passes) {
  StepProfile s;
  s.stepNs = 9000;
  s.broadPhaseNs = 2000;
  s.integrationNs = 3000;
  s.dampingNs = 500;
  s.roomsTested = 12;
  s.contactTests = 40;
  s.passes = static_cast<std::uint64_t>(passes);
  for (int p = 0; p < passes; ++p) {
    s.passNs[p] = 1000;
    s.passContacts[p] = 2;
  }
  return s;
}

class ProfileSectionTest : public UiTest {
 protected:
  // Draws the plots window with the section; true when Reset was clicked.
  bool resetClicked = false;
  void draw() {
    if (PlotsWindow_Draw(&open, samples, 10, place, &totals)) {
      resetClicked = true;
      totals = StepProfileTotals();
    }
  }
  void drawFrames(int n) {
    for (int i = 0; i < n; ++i) frame([this] { draw(); });
  }
  ImGuiWindow* window() { return ImGui::FindWindowByName(kPlotsTitle); }
  ImGuiTable* table() { return ImGui::TableFindByID(window()->GetID("##profile")); }
  // Whether the table was drawn in the last frame, and its height then.
  bool tableShown() {
    ImGuiTable* t = table();
    return t && t->LastFrameActive == ImGui::GetFrameCount();
  }
  float tableHeight() { return table()->OuterRect.GetHeight(); }

  bool open = true;
  std::deque<PlotSample> samples;
  UiRect place{600, 10, 1010, 740};
  StepProfileTotals totals;
};

// One row per figure: more passes seen, more rows (a time and a contact
// count per pass), each a line of text high at least.
TEST_F(ProfileSectionTest, ATableRowForEveryFigure) {
  addStep(totals, stepWithPasses(1));
  drawFrames(2);
  ASSERT_TRUE(tableShown());
  const float oneLine = ImGui::GetTextLineHeight();
  const std::size_t onePassRows = Veruruve::Physics::profileRows(totals).size();
  EXPECT_GE(tableHeight(), (onePassRows + 1) * oneLine);  // the header row too
  const float onePassHeight = tableHeight();

  addStep(totals, stepWithPasses(4));
  drawFrames(1);
  ASSERT_TRUE(tableShown());
  EXPECT_EQ(Veruruve::Physics::profileRows(totals).size(), onePassRows + 6);
  EXPECT_GE(tableHeight() - onePassHeight, 6 * oneLine);
  // The charts left the table its room: it ends inside the window, unscrolled.
  EXPECT_LE(table()->OuterRect.Max.y, window()->Pos.y + window()->Size.y);
  EXPECT_EQ(window()->ScrollMax.y, 0);
}

TEST_F(ProfileSectionTest, ACollapsedSectionHidesTheTable) {
  addStep(totals, stepWithPasses(2));
  drawFrames(2);
  ASSERT_TRUE(tableShown());
  // Collapsed as a click on its header does: the state kept under its label.
  window()->StateStorage.SetInt(window()->GetID("Step profile"), 0);
  drawFrames(1);
  EXPECT_FALSE(tableShown());
  window()->StateStorage.SetInt(window()->GetID("Step profile"), 1);
  drawFrames(1);
  EXPECT_TRUE(tableShown());
}

TEST_F(ProfileSectionTest, ResetClearsTheTotals) {
  addStep(totals, stepWithPasses(2));
  drawFrames(2);
  ASSERT_TRUE(tableShown());
  // The button follows the "1 steps measured" line, just above the table.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float x = window()->ContentRegionRect.Min.x + ImGui::CalcTextSize("1 steps measured").x +
                  style.ItemSpacing.x + ImGui::CalcTextSize("Reset").x / 2;
  const float y = table()->OuterRect.Min.y - style.ItemSpacing.y - ImGui::GetTextLineHeight() / 2;
  click(x, y, [this] { draw(); });
  EXPECT_TRUE(resetClicked);
  EXPECT_EQ(totals.steps, 0u);
  EXPECT_TRUE(open);
}

}  // namespace
