// The settings window's logic: pointer and keys fed through ImGui's io, the
// changes it asks for checked.
#include "tests/testbed/ui_fixture.h"

using namespace Veruruve::Tuning;

namespace {

class SettingsWindowTest : public UiTest {
 protected:
  // Draws the window over settings; applies what it asks, as the program
  // does, and keeps the last actions.
  std::function<void()> window(bool allowed = true) {
    return [this, allowed] {
      SettingsWindowActions a =
          SettingsWindow_Draw(&open, state, settings, selected, allowed, place);
      if (a.change) {
        settings = a.next;
        changes += 1;
      }
      saves += a.save;
      reloads += a.reload;
    };
  }
  // Brings the window up and returns where the slider of setting s is.
  UiRect sliderOf(int s, bool allowed = true) {
    frame(window(allowed));
    frame(window(allowed));
    return state.sliders[s];
  }
  // Drags the slider of setting s from its left end to fraction of its width.
  void drag(int s, float fraction, bool allowed = true) {
    const UiRect r = sliderOf(s, allowed);
    input.mouseX = r.left + 2;
    input.mouseY = centreY(r);
    frame(window(allowed));
    input.mouseButtons[0] = true;
    frame(window(allowed));
    input.mouseX = r.left + fraction * (r.right - r.left);
    frame(window(allowed));
    frame(window(allowed));
    input.mouseButtons[0] = false;
    frame(window(allowed));
  }
  // The exact-value field of setting s: right of its slider.
  void typeExact(int s, const std::string& text, bool allowed = true) {
    const UiRect r = sliderOf(s, allowed);
    click(r.right + 30, centreY(r), window(allowed));
    typeAndEnter(text, window(allowed));
  }

  bool open = true;
  SettingsWindowState state;
  Settings settings;
  int selected = 0;
  UiRect place{10, 370, 700, 758};  // tall enough for every row and the buttons under them
  int changes = 0, saves = 0, reloads = 0;
};

TEST_F(SettingsWindowTest, DraggingASliderChangesThatSettingAlone) {
  drag(kRestitution, 0.75f);
  EXPECT_GT(changes, 0);
  EXPECT_NE(settings.restitution, kDefaultSettings.restitution);
  EXPECT_NEAR(settings.restitution, 0.75, 0.1);
  EXPECT_EQ(changedSettings(kDefaultSettings, settings), std::vector<int>{kRestitution});
}

// A share has its own row: set there, it changes that share alone and leaves
// restitution and the other shares as they were; restitution set again sets
// all three.
TEST_F(SettingsWindowTest, AShareRowChangesThatShareAlone) {
  setSettingValue(settings, kRestitution, 0.5f);
  typeExact(kReflection, "0.9");
  EXPECT_EQ(reflectionShare(settings), 0.9f);
  EXPECT_EQ(settings.restitution, 0.5f);
  EXPECT_EQ(recoveryShare(settings), 0.5f);
  EXPECT_EQ(transferShare(settings), 0.5f);
  typeExact(kRestitution, "0.3");
  EXPECT_EQ(reflectionShare(settings), 0.3f);
}

TEST_F(SettingsWindowTest, SlidersStayInTheAcceptedRange) {
  // Dragged far past either end: the range's ends, and never 0 for a
  // range open at 0.
  struct Case {
    int setting;
    float fraction;
  };
  for (const Case& c : {Case{kPasses, 5.0f}, Case{kGravity, -5.0f}, Case{kMass, -5.0f},
                        Case{kRadius, -5.0f}}) {
    settings = Settings();
    drag(c.setting, c.fraction);
    const SettingInfo& info = settingInfo(c.setting);
    const float v = settingValue(settings, c.setting);
    EXPECT_LE(v, info.highest) << info.name;
    if (info.lowestExcluded)
      EXPECT_GT(v, info.lowest) << info.name;
    else
      EXPECT_GE(v, info.lowest) << info.name;
  }
  EXPECT_EQ(settings.radius, settingInfo(kRadius).lowest)
      << "dragged past its left end, radius takes its least value";
}

TEST_F(SettingsWindowTest, ExactValuesAreReadAsSetReadsThem) {
  struct Case {
    int setting;
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {kRestitution, "0.3", true},   {kGravity, "-1e-3", true}, {kPasses, "7", true},
      {kRestitution, "1.5", false},  {kPasses, "2.5", false},   {kMass, "0", false},
      {kDamping, "0x1p-3", false},   {kDamping, "abc", false},
  };
  for (const Case& c : cases) {
    settings = Settings();
    state = SettingsWindowState();
    typeExact(c.setting, c.text);
    float expected = 0;
    std::string why;
    ASSERT_EQ(parseValue(c.setting, c.text, &expected, &why), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(settingValue(settings, c.setting), expected) << c.text;
      EXPECT_TRUE(state.problem.empty());
    } else {
      EXPECT_TRUE(allDefault(settings)) << c.text;
      EXPECT_EQ(state.problem, why) << c.text;
    }
  }
}

TEST_F(SettingsWindowTest, ResetOneAndResetAll) {
  settings.restitution = 0.5f;
  settings.passes = 9;
  // The reset button is the row's last item, at the window's right.
  const UiRect r = sliderOf(kRestitution);
  click(place.right - 30, centreY(r), window());
  EXPECT_EQ(settings.restitution, kDefaultSettings.restitution);
  EXPECT_EQ(settings.passes, 9);
  // "Reset all" is the first button under the table: below the last row.
  const UiRect last = state.sliders[kSettingCount - 1];
  click(place.left + 40, last.bottom + 16, window());
  EXPECT_TRUE(allDefault(settings));
}

TEST_F(SettingsWindowTest, AReplayingSessionShowsButChangesNothing) {
  drag(kRestitution, 0.75f, false);
  typeExact(kRestitution, "0.3", false);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(allDefault(settings));
}

TEST_F(SettingsWindowTest, TypingIntoAFieldTakesTheKeyboard) {
  const UiRect r = sliderOf(kDamping);
  click(r.right + 30, centreY(r), window());
  EXPECT_TRUE(Ui_WantsText());
  typeAndEnter("0.02", window());
  EXPECT_EQ(settings.damping, 0.02f);
  frame(window());
  EXPECT_FALSE(Ui_WantsText());
}

}  // namespace
