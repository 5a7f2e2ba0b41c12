// The inspector's window on an ImGui context without a renderer: picking a
// body from the list, the copy button's option read back as the same
// floats, and what it shows with nothing selected.
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/testbed/drawn_text.h"
#include "tests/testbed/ui_fixture.h"

namespace {

class InspectorWindow : public UiTest {
 protected:
  // The window's first place, passed to every draw: left 600, top 20, right 1010, bottom 500.
  const UiRect firstPlace{600, 20, 1010, 500};
  InspectorWindowState state;
  InspectorWindowActions last;
  bool open = true;
  int selected = -1;
  // Three names, so a selection from 0 to 2 shows a body and -1 shows none.
  std::vector<std::string> names = {"Body 0 (the ball)", "Body 1 (ball)", "Body 2 (ball)"};
  InspectedBody body;

  void SetUp() override {
    UiTest::SetUp();
    body.index = 2;
    // Numbers whose shortest text needs all nine digits.
    body.position = vec3f(0.1f, -1.0f / 3, 12345.678f);
    body.velocity = vec3f(2e-7f, 0, -0.0123456789f);
  }

  // A closure, so each frame and each click reads the current selection and writes back what the
  // window reported.
  std::function<void()> draw() {
    return [this] {
      // The body is passed only while selected indexes a name; -1 or an index past the list draws
      // with nullptr.
      const bool present = selected >= 0 && static_cast<std::size_t>(selected) < names.size();
      last = InspectorWindow_Draw(&open, state, names, selected, present ? &body : nullptr, 7,
                                  firstPlace);
      // A negative select means the list wasn't clicked this frame, so the selection carries over
      // unchanged.
      if (last.select >= 0) selected = last.select;
    };
  }
};

TEST_F(InspectorWindow, AClickOnTheListSelectsThatBody) {
  frame(draw());
  ASSERT_EQ(state.bodyRows.size(), 3u);
  // A right edge of 0 stands for a button never laid out, as with selected -1.
  EXPECT_EQ(state.copyButton.right, 0) << "no copy button without a body";
  const UiRect row = state.bodyRows[2];
  // The row rectangles come from the previous frame's layout, so a frame must be drawn before any
  // click.
  click(centreX(row), centreY(row), draw());
  EXPECT_EQ(selected, 2);
  // The click's frame began with selected -1, so only this next frame draws the chosen body and
  // its button.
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
  // Body index 2 is neither the ball nor a box, so its option is the --body form; the seven
  // characters of "--body " are skipped below.
  ASSERT_EQ(copied.rfind("--body ", 0), 0u) << copied;
  std::istringstream numbers(copied.substr(7));
  float read[6];
  // Six comma-separated fields, position then velocity; strtof gives the float nearest each text,
  // so exact equality holds only if no digit was dropped.
  for (float& value : read) {
    std::string item;
    std::getline(numbers, item, ',');
    value = std::strtof(item.c_str(), nullptr);
  }
  const float expected[6] = {body.position.x, body.position.y, body.position.z,
                             body.velocity.x, body.velocity.y, body.velocity.z};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(read[i], expected[i]) << "number " << i << " of " << copied;
}

// Each number-bearing text as drawn at several window widths: wherever it
// went on to a new row, the row before ended after a comma or at a blank,
// never inside a number ("0." on one row, "0106652966" on the next).
TEST_F(InspectorWindow, NoRowEndsInsideANumber) {
  body.shape = InspectedShape::Box;
  body.position = vec3f(0.149935722f, 0.111253045f, -0.0497989915f);
  body.velocity = vec3f(0.0146321906f, 0.0106652966f, -8.86093694e-05f);
  const float q[4] = {0.999994278f, 0.0015394527f, -0.00311112823f, 0.000111253045f};
  std::copy(q, q + 4, body.orientation);
  body.angularVelocity = vec3f(-0.0123456789f, 0.987654321f, 1.23456789e-06f);
  body.angularMomentum = vec3f(3.14159274e-05f, -2.71828175e-05f, 0.000141421362f);
  body.gravity = vec3f(0.0999999866f, -0.994987428f, 0.00999999978f);
  body.mass = 0.0123456791f;
  body.size = 0.0199999996f;
  body.rooms = {{3, vec3f(-0.577350259f, -0.577350259f, 0.577350259f)}};
  body.contacts = {{vec3f(0.149935722f, 0.0012345679f, -0.0497989915f),
                    vec3f(0.000123456787f, 0.00987654272f, -1.23456787e-05f), true, 3, 1}};
  // A vector as the rows write it: the position row of a body at v.
  auto written = [](const vec3f& v) {
    InspectedBody at;
    at.position = v;
    return Inspector_Rows(at)[0].value;
  };
  // Besides the rows, the option and the three vectors the rows don't write are wrapped the same
  // way and checked too.
  std::vector<std::string> texts = {Inspector_RemakeOption(body), written(body.rooms[0].gravity),
                                    written(body.contacts[0].point),
                                    written(body.contacts[0].correction)};
  for (const InspectorRow& row : Inspector_Rows(body)) texts.push_back(row.value);
  selected = 2;
  input.height = 4000;  // every row on the screen, none clipped away
  for (const float width : {300.0f, 360.0f, 410.0f, 700.0f}) {
    const UiRect place{20, 20, 20 + width, 3980};
    // A fresh context per width, so nothing laid out at a wider place carries over.
    Ui_DestroyContext();
    Ui_CreateContext(nullptr);
    for (int f = 0; f < 3; ++f)
      frame([&] { InspectorWindow_Draw(&open, state, names, selected, &body, 7, place); });
    std::string drawn;
    const std::vector<DrawnGlyph> glyphs = DrawnGlyphs();
    for (const DrawnGlyph& g : glyphs) drawn += g.c;
    int broken = 0;
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message() << width << " pixels wide: " << text);
      std::string letters;  // text's glyphs, and where each is in text
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ') {
          letters += text[i];
          at.push_back(i);
        }
      // Blanks are left out of the searched letters, and at maps each letter back to its place in
      // text.
      const std::size_t first = drawn.find(letters);
      EXPECT_NE(first, std::string::npos) << "every letter drawn, in order";
      if (first == std::string::npos) continue;
      for (std::size_t k = 0; k + 1 < letters.size(); ++k) {
        // A change of y between neighbouring glyphs is a wrap; at[k] is the last letter of the
        // row, e.g. the ',' of "0.149935722, 0.111253045", which passes.
        if (glyphs[first + k + 1].y == glyphs[first + k].y) continue;
        ++broken;
        const std::size_t i = at[k];
        EXPECT_TRUE(text[i] == ',' || text[i + 1] == ' ')
            << "a row ends with \"" << text.substr(0, i + 1) << "\"";
      }
    }
    // Below 400 pixels some text must wrap, so the check above can't pass merely because nothing
    // broke.
    if (width < 400) {
      EXPECT_GT(broken, 0) << "at " << width << " pixels some text is wrapped";
    }
  }
}

TEST(InspectorRemakeOption, TheBallBoxesAndOtherBalls) {
  InspectedBody body;
  body.position = vec3f(0.5f, 1, -2);
  body.velocity = vec3f(0, -0.25f, 0);
  // Four orientation components, which only the box option writes out, after the six of position
  // and velocity.
  const float turned[4] = {0.5f, 0.5f, -0.5f, 0.5f};
  std::copy(turned, turned + 4, body.orientation);
  const struct {
    std::size_t index;
    InspectedShape shape;
    const char* option;
  } cases[] = {
      {0, InspectedShape::Ball, "--start 0.5,1,-2 --velocity 0,-0.25,0"},
      {3, InspectedShape::Ball, "--body 0.5,1,-2,0,-0.25,0"},
      // A box in the full form, turned as it is.
      {4, InspectedShape::Box, "--box 0.5,1,-2,0,-0.25,0,0.5,0.5,-0.5,0.5"},
  };
  // The same body under each index and shape: index 0 gives the start options, a box adds its
  // orientation.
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
  // 0.02f written with nine significant digits reads 0.0199999996, the float's own value.
  EXPECT_EQ(sizeRow().value, "0.0199999996");
  // Only the shape changes, and the size row's name follows it.
  body.shape = InspectedShape::Box;
  EXPECT_EQ(sizeRow().field, "half-size");
}

}  // namespace
