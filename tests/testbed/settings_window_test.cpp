// The settings window's logic: pointer and keys fed through ImGui's io, the
// changes it asks for checked.
#include "tests/testbed/drawn_text.h"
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

// Each slider covers the values tuned with, inside the accepted range and
// holding the default; dragged far past either end it stops at the
// slider's end, never 0 for a range open at 0.
TEST_F(SettingsWindowTest, SlidersStopAtTheirEndsInsideTheAcceptedRange) {
  for (int s = 0; s < kSettingCount; ++s) {
    const SettingInfo& info = settingInfo(s);
    const SettingSlider& range = SettingSlider_Of(s);
    EXPECT_GE(range.lowest, info.lowest) << info.name;
    EXPECT_LE(range.highest, info.highest) << info.name;
    const float fallback = settingValue(kDefaultSettings, s);
    EXPECT_TRUE(range.lowest <= fallback && fallback <= range.highest) << info.name;
  }
  struct Case {
    int setting;
    float fraction;
    double end;
  };
  for (const Case& c : {Case{kPasses, 5.0f, 64}, Case{kGravity, -5.0f, -0.2},
                        Case{kMass, -5.0f, 0.01}, Case{kRadius, -5.0f, 0.001},
                        Case{kRadius, 5.0f, 1}}) {
    settings = Settings();
    drag(c.setting, c.fraction);
    EXPECT_EQ(settingValue(settings, c.setting), static_cast<float>(c.end))
        << settingInfo(c.setting).name;
  }
}

// Where the values tuned with span decades, the slider is logarithmic: its
// middle is the geometric mean of its ends, and the default sits well
// inside it rather than a pixel from an end.
TEST_F(SettingsWindowTest, SlidersSpanningDecadesAreLogarithmic) {
  struct Case {
    int setting;
    double middle;  // the value at the slider's middle
  };
  for (const Case& c : {Case{kMass, 10}, Case{kRadius, 0.0316}}) {
    settings = Settings();
    drag(c.setting, 0.5f);
    const float v = settingValue(settings, c.setting);
    EXPECT_GT(v, c.middle / 1.5) << settingInfo(c.setting).name;
    EXPECT_LT(v, c.middle * 1.5) << settingInfo(c.setting).name;
  }
  // Gravity's size on either side of 0: a quarter of the way from the left
  // pulls up, by a hundredth-ish, not by a half of the range.
  settings = Settings();
  drag(kGravity, 0.25f);
  EXPECT_LT(settings.gravity, 0.0f);
  EXPECT_GT(settings.gravity, -0.05f);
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

// The keys are the program's: Tab (select the next setting) and "="
// (raise it) pressed while the window shows enter no widget and type
// nothing, from the window's first frame on.
TEST_F(SettingsWindowTest, TheSettingsKeysReachNoWidget) {
  frame(window());
  input.keysHeld = {GLFW_KEY_TAB};
  frame(window());
  input.keysHeld.clear();
  input.characters = {'='};
  frame(window());
  input.keysHeld = {GLFW_KEY_TAB};
  input.characters = {'='};
  frame(window());
  input.keysHeld.clear();
  frame(window());
  EXPECT_FALSE(Ui_WantsText());
  EXPECT_EQ(changes, 0);
  for (const std::string& field : state.fields) EXPECT_EQ(field, "");
}

// Ctrl+click on a slider moves nothing and enters the setting's exact-value
// field, which then reads what is typed as --set does.
TEST_F(SettingsWindowTest, CtrlClickOnASliderEntersItsExactValue) {
  const UiRect r = sliderOf(kDamping);
  input.keysHeld = {GLFW_KEY_LCTRL};
  click(r.left + 0.9f * (r.right - r.left), centreY(r), window());
  input.keysHeld.clear();
  frame(window());
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(Ui_WantsText());
  typeAndEnter("0.0625", window());
  EXPECT_EQ(settings.damping, 0.0625f);
}

// A field left without Enter (a click elsewhere) changes nothing and shows
// the value in force again, not the text typed.
TEST_F(SettingsWindowTest, AFieldLeftWithoutEnterIsRestored) {
  const UiRect r = sliderOf(kDamping);
  click(r.right + 30, centreY(r), window());
  input.characters = {'0', '.', '3'};
  frame(window());
  EXPECT_EQ(state.fields[kDamping], "0.3");
  click(place.left + 5, place.bottom - 5, window());
  frame(window());
  EXPECT_FALSE(Ui_WantsText());
  EXPECT_EQ(state.fields[kDamping], "");
  EXPECT_EQ(changes, 0);
}

// A window too low for every row scrolls the row Tab selects into view.
TEST_F(SettingsWindowTest, TheSelectedRowIsScrolledIntoView) {
  place = {10, 400, 700, 520};
  for (int s : {kSettingCount - 1, 0, 8}) {
    selected = s;
    frame(window());
    frame(window());
    const UiRect row = state.sliders[s];
    EXPECT_GE(row.top, place.top) << s;
    EXPECT_LE(row.bottom, place.bottom) << s;
  }
}

// The slider shows the float in force, as --set reads it back, and its unit.
TEST_F(SettingsWindowTest, TheSliderShowsTheValueInForceExactly) {
  settings.gravity = 0.0123456789f;
  frame(window());
  frame(window());
  std::string drawn;
  for (const DrawnGlyph& g : DrawnGlyphs()) drawn += g.c;
  const std::string shown = formatValue(kGravity, settings.gravity);
  float back = 0;
  std::string why;
  ASSERT_TRUE(parseValue(kGravity, shown, &back, &why));
  EXPECT_EQ(back, settings.gravity);
  EXPECT_NE(drawn.find(shown + "force/step"), std::string::npos) << drawn;
}

}  // namespace
