// The inspector's window on an ImGui context without a renderer: picking a
// body from the list, the copy button's option read back as the same
// floats, and what it shows with nothing selected.
#include <imgui.h>

#include <cstdlib>
#include <sstream>

#include "tests/testbed/ui_fixture.h"

namespace {

class InspectorWindow : public UiTest {
 protected:
  const UiRect firstPlace{600, 20, 1010, 500};
  InspectorWindowState state;
  InspectorWindowActions last;
  bool open = true;
  int selected = -1;
  std::vector<std::string> names = {"Body 0 (the ball)", "Body 1 (ball)", "Body 2 (ball)"};
  InspectedBody body;

  void SetUp() override {
    UiTest::SetUp();
    body.index = 2;
    // Numbers whose shortest text needs all nine digits.
    body.position = vec3f(0.1f, -1.0f / 3, 12345.678f);
    body.velocity = vec3f(2e-7f, 0, -0.0123456789f);
  }

  std::function<void()> draw() {
    return [this] {
      const bool present = selected >= 0 && static_cast<std::size_t>(selected) < names.size();
      last = InspectorWindow_Draw(&open, state, names, selected, present ? &body : nullptr, 7,
                                  firstPlace);
      if (last.select >= 0) selected = last.select;
    };
  }
};

TEST_F(InspectorWindow, AClickOnTheListSelectsThatBody) {
  frame(draw());
  ASSERT_EQ(state.bodyRows.size(), 3u);
  EXPECT_EQ(state.copyButton.right, 0) << "no copy button without a body";
  const UiRect row = state.bodyRows[2];
  click(centreX(row), centreY(row), draw());
  EXPECT_EQ(selected, 2);
  frame(draw());
  EXPECT_GT(state.copyButton.right, state.copyButton.left) << "the body's fields are shown";
  const UiRect first = state.bodyRows[0];
  click(centreX(first), centreY(first), draw());
  EXPECT_EQ(selected, 0);
}

TEST_F(InspectorWindow, TheCopyButtonCopiesAnOptionThatReadsBackAsTheSameFloats) {
  selected = 2;
  frame(draw());
  click(centreX(state.copyButton), centreY(state.copyButton), draw());
  const std::string copied = ImGui::GetClipboardText();
  ASSERT_EQ(copied.rfind("--body ", 0), 0u) << copied;
  std::istringstream numbers(copied.substr(7));
  float read[6];
  for (float& value : read) {
    std::string item;
    std::getline(numbers, item, ',');
    value = std::strtof(item.c_str(), nullptr);
  }
  const float expected[6] = {body.position.x, body.position.y, body.position.z,
                             body.velocity.x, body.velocity.y, body.velocity.z};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], expected[i]) << "number " << i << " of " << copied;
}

TEST(InspectorRemakeOption, TheBallBoxesAndOtherBalls) {
  InspectedBody body;
  body.position = vec3f(0.5f, 1, -2);
  body.velocity = vec3f(0, -0.25f, 0);
  const struct {
    std::size_t index;
    InspectedShape shape;
    const char* option;
  } cases[] = {
      {0, InspectedShape::Ball, "--start 0.5,1,-2 --velocity 0,-0.25,0"},
      {3, InspectedShape::Ball, "--body 0.5,1,-2,0,-0.25,0"},
      {4, InspectedShape::Box, "--box 0.5,1,-2,0,-0.25,0"},
  };
  for (const auto& c : cases) {
    body.index = c.index;
    body.shape = c.shape;
    EXPECT_EQ(Inspector_RemakeOption(body), c.option);
  }
}

TEST(InspectorRows, ABoxShowsItsHalfSizeABallItsRadius) {
  InspectedBody body;
  body.size = 0.02f;
  auto sizeRow = [&] {
    for (const InspectorRow& row : Inspector_Rows(body))
      if (row.field == "radius" || row.field == "half-size") return row;
    return InspectorRow();
  };
  EXPECT_EQ(sizeRow().field, "radius");
  EXPECT_EQ(sizeRow().value, "0.0199999996");
  body.shape = InspectedShape::Box;
  EXPECT_EQ(sizeRow().field, "half-size");
}

}  // namespace
