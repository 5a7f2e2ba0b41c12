// The inspector against the world: the body a ray picks, and the values it
// shows of a rewound state, compared with chamber-sim's own rows of the
// saved session at that step.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"
#include "testbed/testbed.h"
#include "testbed/replay/replay_window.h"
#include "sandbox/sandbox.h"
#include "tests/session/replay_fixtures.h"
#include "tests/testbed/program_fixture.h"

namespace {

using namespace replay_fixtures;

// A cube body of half-size h as a box body is made: the room class with its
// six faces, not turned, placed at centre.
CollisionBox* cube(float h, const vec3f& centre) {
  auto* box = new CollisionBox();
  const float s = h;
  const Polygon faces[6] = {
      {{-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}},
      {{-s, s, -s}, {-s, s, s}, {s, s, s}, {s, s, -s}},
      {{-s, -s, -s}, {-s, s, -s}, {s, s, -s}, {s, -s, -s}},
      {{-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}},
      {{-s, -s, -s}, {-s, -s, s}, {-s, s, s}, {-s, s, -s}},
      {{s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}}};
  for (const Polygon& face : faces) box->addFace(face, 0);
  box->orientation = quatf(1, 0, 0, 0);
  box->position = centre;
  updateTransforms(*box);
  return box;
}

TEST(InspectorPick, TheNearestBodyOnTheRayWithinReach) {
  TestWorld w;  // the ball at (0, 0.5, 0)
  w.addBall({0, 0.5f, -1}, {});
  w.addBall({0, 0.5f, -0.5f}, {});
  w.addBall({0.3f, 0.5f, -0.2f}, {});
  w.world.objects.push_back(cube(0.1f, {2, 0.5f, -3}));
  const Ray fromBall{{0, 0.5f, 0}, {0, 0, -1}};
  const struct {
    const char* what;
    Ray ray;
    float reach;
    int skip;
    int picked;
  } cases[] = {
      {"the nearer of two on the line", fromBall, kPickDistance, 0, 2},
      {"the ball the eye is in, unless skipped", fromBall, kPickDistance, -1, 0},
      {"none within reach", fromBall, 0.4f, 0, -1},
      {"beside every ball", {{0, 0.5f, 0}, {0, 1, 0}}, kPickDistance, 0, -1},
      // Aimed at the cube's corner region: only a cube test finds it, the
      // ball around its centre of the same half-size would be missed.
      {"a box by its cube", {{2.095f, 0.595f, 0}, {0, 0, -1}}, kPickDistance, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Inspector_Pick(w.world, c.ray, c.reach, c.skip), c.picked);
  }
}

TEST(InspectorDescribe, ABoxShowsItsHalfSizeAndTheBallsPairContactsCountForBoth) {
  TestWorld w;
  w.world.objects.push_back(cube(0.25f, {0, 0.5f, 0.5f}));
  const InspectedBody box = Inspector_Describe(w.world, 1);
  EXPECT_EQ(box.shape, InspectedShape::Box);
  EXPECT_EQ(box.size, 0.25f);
  EXPECT_EQ(Inspector_BodyNames(w.world),
            (std::vector<std::string>{"Body 0 (the ball)", "Body 1 (box)"}));

  // Two balls overlapping: the pair's contact is listed for each of them,
  // each time with the other body.
  TestWorld pair;
  pair.addBall({0.03f, 0.5f, 0}, {});
  stepPhysics(pair.world);
  for (std::size_t i = 0; i < 2; ++i) {
    const InspectedBody body = Inspector_Describe(pair.world, i);
    bool withOther = false;
    for (const InspectedContact& c : body.contacts)
      withOther = withOther || (!c.withRoom && c.other == 1 - i);
    EXPECT_TRUE(withOther) << "body " << i;
  }
}

// The program frame by frame against the fake window library.
class InspectorInWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    start();
  }
};

// chamber-sim's rows of its last step, by body: "x,y,z", "vx,vy,vz",
// "gx,gy,gz", containers.
std::vector<std::vector<std::string>> lastRows(const std::string& csv, std::uint64_t step) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  std::string line;
  const std::string prefix = std::to_string(step) + ",";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    if (line.back() == ',') fields.push_back("");
    auto joined = [&](int from) { return fields[from] + ", " + fields[from + 1] + ", " + fields[from + 2]; };
    rows.push_back({joined(2), joined(5), joined(8), fields[11]});
  }
  return rows;
}

TEST_F(InspectorInWindow, ARewoundStateShowsWhatChamberSimPrintsForThatStep) {
  for (int i = 0; i < 20; ++i) frame({GLFW_KEY_UP});
  tap({'B'});
  for (int i = 0; i < 15; ++i) frame({GLFW_KEY_LEFT});
  tap({'B'});
  for (int i = 0; i < 30; ++i) frame({});
  tap({'P'});
  tap({',', GLFW_KEY_LSHIFT});
  tap({','});
  // I opens the window; the pick itself waits for the drawn view.
  tap({'I'});
  EXPECT_TRUE(inspector.open);
  EXPECT_TRUE(Testbed_PointerFree()) << "the inspector frees the pointer as the others do";
  const std::uint64_t step = replay.history.current;
  ASSERT_LT(step, replay.history.newest);

  // Saved up to the step in view, and run by chamber-sim itself.
  tap({GLFW_KEY_F8});
  const std::string csv = run(std::string(CHAMBER_SIM) + " --args replay-0001.txt");
  const auto rows = lastRows(csv, step);
  ASSERT_EQ(rows.size(), sandbox.world.objects.size()) << csv.substr(0, 200);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("body " + std::to_string(i));
    const InspectedBody body = Inspector_Describe(sandbox.world, i);
    std::map<std::string, std::string> shown;
    for (const InspectorRow& row : Inspector_Rows(body)) shown[row.field] = row.value;
    EXPECT_EQ(shown["position"], rows[i][0]);
    EXPECT_EQ(shown["velocity"], rows[i][1]);
    EXPECT_EQ(shown["gravity"], rows[i][2]);
    std::string rooms;
    for (const InspectedRoom& room : body.rooms)
      rooms += (rooms.empty() ? "" : " ") + std::to_string(room.index);
    EXPECT_EQ(rooms, rows[i][3]);
  }
}

TEST(InspectorContacts, EachKeepsThePassThatFoundItThroughARewind) {
  // Balls crowded into a corner: moving one out of another moves it into a
  // wall, found by a later pass.
  TestWorld w;
  w.world.objects[0]->position = vec3f(-0.985f, 0.015f, -0.985f);
  w.addBall({-0.97f, 0.015f, -0.985f}, {});
  w.addBall({-0.985f, 0.015f, -0.97f}, {});
  w.addBall({-0.97f, 0.03f, -0.97f}, {});
  History history;
  History_Record(history, w.world);
  stepPhysics(w.world);
  History_Record(history, w.world);
  const std::vector<Contact> found = w.world.stepContacts;
  ASSERT_GT(w.world.passes, 1);
  int lastPass = 0;
  for (const Contact& c : found) {
    EXPECT_GE(c.pass, lastPass) << "in the order the passes ran";
    lastPass = c.pass;
  }
  EXPECT_GT(lastPass, 0);
  EXPECT_LT(lastPass, w.world.passes);
  for (const Contact& c : w.world.contacts) EXPECT_EQ(c.pass, lastPass) << "the last pass's";

  History_Move(history, w.world, -1);
  History_Move(history, w.world, 1);
  ASSERT_EQ(w.world.stepContacts.size(), found.size());
  for (std::size_t k = 0; k < found.size(); ++k)
    EXPECT_EQ(w.world.stepContacts[k].pass, found[k].pass) << "contact " << k;
}

TEST_F(InspectorInWindow, IAsksForAPickAndAClickOnlyWithThePointerFree) {
  auto click = [&] {
    fake.mouseButtonsDown = {GLFW_MOUSE_BUTTON_LEFT};
    frame({});
    fake.mouseButtonsDown.clear();
    frame({});
  };
  click();
  EXPECT_FALSE(inspector.pickPending) << "the pointer looks around: a click is no pick";
  tap({GLFW_KEY_F1});
  click();
  EXPECT_TRUE(inspector.pickPending) << "the pointer free: a click picks";
  EXPECT_EQ(inspector.pickX, 320);
  EXPECT_FALSE(inspector.open) << "the window opens only once the click meets a body";
  tap({GLFW_KEY_F1});
  inspector.pickPending = false;
  tap({'I'});
  EXPECT_TRUE(inspector.pickPending);
  EXPECT_TRUE(inspector.open) << "I opens the window whatever it meets";
  EXPECT_EQ(inspector.pickX, 320);
  EXPECT_EQ(inspector.pickY, 240) << "at the crosshair, the window's centre";
}

TEST_F(InspectorInWindow, AStartUpOfTheSceneForgetsTheSelection) {
  tap({'I'});
  inspector.selected = 0;
  // A reset (F11) starts the scene up again.
  Sandbox_Destroy();
  Sandbox_Initialize();
  EXPECT_FALSE(inspector.open);
  EXPECT_EQ(inspector.selected, -1);
}

}  // namespace
