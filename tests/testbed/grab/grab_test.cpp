// Grabbing: the ray through a pixel and the target under it, the spring that
// pulls a grabbed body, and the program frame by frame: a grab from outside
// and one with the pointer, saved with F8 and run again by chamber-sim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/core.h"
#include "sandbox/sandbox.h"
#include "testbed/grab/grab.h"
#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "testbed/testbed.h"
#include "tests/session/replay_fixtures.h"
#include "tests/testbed/program_fixture.h"

namespace {

using namespace replay_fixtures;

// A view turned away from the world's axes, in a window wider than high.
GrabView turnedView() {
  GrabView view;
  view.eye = vec3f(0.5f, -1, 2);
  view.forward = normalised(vec3f(1, 0.2f, -0.5f));
  view.right = normalised(cross(view.forward, vec3f(0, 1, 0)));
  view.up = cross(view.right, view.forward);
  view.width = 800;
  view.height = 500;
  return view;
}

TEST(GrabTarget, LiesUnderThePointerOnThePlaneFacingTheEye) {
  const GrabView view = turnedView();
  const double tanHalf = std::tan(kGrabFieldOfView * M_PI / 360.0);
  const struct {
    float x, y;
  } pixels[] = {{399.5f, 249.5f}, {0, 0}, {799, 499}, {0, 499}, {650, 100}};
  for (const auto& p : pixels) {
    SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
    for (float depth : {kGrabNearest, 0.3f, kGrabReach}) {
      const vec3f target = Grab_TargetOnPlane(view, p.x, p.y, depth);
      const vec3f offset = target - view.eye;
      // On the plane at that depth in front of the eye...
      EXPECT_NEAR(dot(offset, view.forward), depth, 1e-5f * depth);
      // ...and projected back through the 45° projection, on that pixel.
      const double z = dot(offset, view.forward);
      const double sx = dot(offset, view.right) / z / (tanHalf * view.width / view.height);
      const double sy = dot(offset, view.up) / z / tanHalf;
      EXPECT_NEAR((sx + 1) / 2 * view.width - 0.5, p.x, 1e-2);
      EXPECT_NEAR((1 - sy) / 2 * view.height - 0.5, p.y, 1e-2);
    }
  }
  // The centre pixel's ray is the view's forward direction itself.
  const Ray centre = Grab_PointerRay(view, 399.5f, 249.5f);
  EXPECT_EQ(length(centre.direction - view.forward), 0.0f);
}

TEST(GrabTarget, TheWheelMovesItWithinItsLimits) {
  const struct {
    float depth;
    int notches;
    float expected;
  } cases[] = {
      {1.0f, 1, 1.0f / kGrabWheelStep},   // away from the user: nearer
      {1.0f, -2, kGrabWheelStep * kGrabWheelStep},
      {1.0f, 0, 1.0f},
      {0.06f, 5, kGrabNearest},           // never into the eye's own ball
      {18.0f, -3, kGrabReach},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Grab_WheelDepth(c.depth, c.notches), c.expected);
}

TEST(GrabPick, TheNearestBodyWithTheDepthOfItsCentre) {
  TestWorld w;  // the ball at (0, 0.5, 0)
  w.addBall({0, 0.5f, -1}, {});
  w.addBall({0.01f, 0.5f, -0.4f}, {});
  GrabView view;
  view.eye = vec3f(0, 0.5f, 0);
  view.forward = vec3f(0, 0, -1);
  const Ray ray{view.eye, view.forward};
  float depth = -1;
  // From inside the ball the eye is skipped; the nearer ball is met, its
  // centre's depth taken rather than where the ray enters it.
  EXPECT_EQ(Grab_Pick(w.world, view, ray, 0, &depth), 2);
  EXPECT_FLOAT_EQ(depth, 0.4f);
  EXPECT_EQ(Grab_Pick(w.world, view, Ray{view.eye, vec3f(0, 1, 0)}, 0, &depth), -1);
}

TEST(GrabSpring, SettlesWithoutOvershootInAboutAQuarterSecond) {
  // The step's integration at its default share: v += F / m; x += v.
  for (float mass : {0.5f, 1.0f, 8.0f}) {
    SCOPED_TRACE(mass);
    vec3f position(0, 0, 0), velocity(0, 0, 0);
    const vec3f target(1, -2, 0.5f);
    const float start = length(target - position);
    int settled = -1;  // first step within 2% of the start offset
    for (int step = 1; step <= 60; ++step) {
      velocity += Grab_SpringForce(mass, target, position, velocity) / mass;
      position += velocity;
      const vec3f offset = target - position;
      ASSERT_GE(dot(offset, target), 0) << "overshoot at step " << step;
      if (settled < 0 && length(offset) <= 0.02f * start) settled = step;
    }
    // 0.25 s is 15.6 steps of 16 ms.
    EXPECT_GE(settled, 13);
    EXPECT_LE(settled, 18);
  }
}

TEST(GrabRecord, EqualForcesOnTheSameBodyMergeIntoRunsThatFeedBackInOrder) {
  // Per step, the forces noted in order: the arrow keys' push on the ball
  // (body 0), then a grab's pull on body 2, which rests at its target from
  // step 2 on (the same bits each step) and is let go after step 4.
  const vec3f push(0.052f, 0, 0), pulling(0.01f, 0.02f, 0), resting(0, 0.02f, 0);
  const std::vector<std::vector<std::pair<std::uint32_t, vec3f>>> steps = {
      {{0, push}, {2, pulling}}, {{0, push}, {2, resting}}, {{2, resting}},
      {{2, resting}}, {}, {{2, push}}};
  TestWorld test;
  test.addBall({0.1f, 0.5f, 0}, {});
  test.addBall({0.2f, 0.5f, 0}, {});
  SessionLog log;
  SessionLog_Begin(log, test.world);
  for (const auto& forces : steps) {
    for (const auto& force : forces) SessionLog_NotePush(log, force.second, force.first);
    SessionLog_BeforeStep(log, test.world);
    SessionLog_AfterStep(log, test.world);
  }
  std::vector<std::string> runs;
  for (const SimPush& run : Replay_PushRuns(log, steps.size()))
    runs.push_back(std::to_string(run.body) + ":" + std::to_string(run.force.x) + "," +
                   std::to_string(run.force.y) + "@" + std::to_string(run.from) + ":" +
                   std::to_string(run.to));
  // The first place of each step: the ball's push, then body 2's pull once
  // the keys are let go (another body: a new run, though the same place).
  // The second place: body 2 pulling, then resting.
  EXPECT_EQ(runs, (std::vector<std::string>{
                      "0:0.052000,0.000000@1:2", "2:0.000000,0.020000@3:4",
                      "2:0.052000,0.000000@6:6", "2:0.010000,0.020000@1:1",
                      "2:0.000000,0.020000@2:2"}));
  // Fed back, every step gets its forces on their bodies in their order.
  SimOptions options;
  options.steps = steps.size();
  options.pushes = Replay_PushRuns(log, steps.size());
  ReplaySchedule schedule;
  ReplaySchedule_Start(schedule, options);
  for (std::uint64_t step = 1; step <= steps.size(); ++step) {
    std::vector<vec3f> forces;
    std::vector<std::uint32_t> bodies;
    ReplaySchedule_Pushes(schedule, step, &forces, &bodies);
    ASSERT_EQ(forces.size(), steps[step - 1].size()) << "step " << step;
    for (std::size_t i = 0; i < forces.size(); ++i) {
      EXPECT_EQ(bodies[i], steps[step - 1][i].first) << "step " << step;
      EXPECT_TRUE(sameBits(forces[i], steps[step - 1][i].second)) << "step " << step;
    }
  }
}

// The program frame by frame against the fake window library.
class GrabInWindow : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    start();
  }
  // The view turned by yaw degrees, at once.
  void turn(float yaw) {
    sandbox.camera.targetAngles.y += yaw;
    sandbox.camera.cameraAngles = sandbox.camera.targetAngles;
  }
  vec3f at(std::size_t body) { return sandbox.world.objects[body]->position; }
  float speed(std::size_t body) { return length(sandbox.world.objects[body]->velocity); }
};

TEST_F(GrabInWindow, SpaceFromOutsideAndADragHoldAShotBallAndChamberSimRepeatsIt) {
  // The ball comes to rest on the floor, so that the eye stands still.
  for (int i = 0; i < 300; ++i) frame({});
  ASSERT_LT(speed(0), 1e-3f);
  // Paused, a ball shot just in front of the ball, then seen from the other
  // side: the eye, behind it from outside, looks through it at the ball.
  tap({'P'});
  tap({'B'});
  tap({GLFW_KEY_F7});
  turn(180);
  frame({GLFW_KEY_SPACE});
  ASSERT_EQ(grab.body, 1) << "the shot ball lies between the eye and the ball";
  const vec3f heldAt = at(1);
  for (int i = 0; i < 10; ++i) frame({GLFW_KEY_SPACE});
  EXPECT_EQ(at(1), heldAt) << "paused, a grab moves nothing";
  frame({GLFW_KEY_SPACE, 'O'});
  EXPECT_NE(at(1), heldAt) << "the step takes the grab's force";

  // Running, held: the shot ball (flying off at 0.02 a step) stays near the
  // point it was grabbed at and comes to rest.
  tap({GLFW_KEY_SPACE, 'P'});
  frame({GLFW_KEY_SPACE});
  for (int i = 0; i < 60; ++i) frame({GLFW_KEY_SPACE});
  const vec3f centre = Grab_TargetOnPlane(Grab_CurrentView(), 319.5f, 239.5f, grab.depth);
  EXPECT_LT(length(at(1) - centre), 0.01f);
  EXPECT_LT(length(at(1) - heldAt), 0.05f);
  EXPECT_LT(speed(1), 2e-3f);
  // Two notches away from the user: the target, and the ball, come nearer
  // the eye; the view from outside keeps its distance.
  const vec3f eye = Grab_CurrentView().eye;
  const float before = length(at(1) - eye);
  fake.mouseWheel += 2;
  for (int i = 0; i < 60; ++i) frame({GLFW_KEY_SPACE});
  EXPECT_NEAR(length(at(1) - Grab_CurrentView().eye), before / (kGrabWheelStep * kGrabWheelStep),
              0.01f);
  EXPECT_EQ(instruments.outsideDistance, kOutsideStartDistance);
  frame({});
  EXPECT_FALSE(Grab_Holding());

  // The pointer freed by a window (help): a left-drag from the ball under
  // the pointer to the right pulls it to the view's right.
  tap({GLFW_KEY_F1});
  fake.mouseX = 320;
  fake.mouseY = 240;
  const vec3f rightOfView = Grab_CurrentView().right;
  const vec3f draggedFrom = at(1);
  fake.mouseButtonsDown = {GLFW_MOUSE_BUTTON_LEFT};
  frame({});
  EXPECT_FALSE(Grab_Holding()) << "a press is not yet a drag";
  fake.mouseX = 480;
  for (int i = 0; i < 60; ++i) frame({});
  EXPECT_TRUE(Grab_Holding());
  const vec3f target = Grab_TargetOnPlane(Grab_CurrentView(), 480, 240, grab.depth);
  EXPECT_GT(dot(at(1) - draggedFrom, rightOfView), 0.03f);
  EXPECT_LT(length(at(1) - target), 0.01f);
  EXPECT_LT(speed(1), 2e-3f);
  fake.mouseButtonsDown.clear();
  frame({});
  EXPECT_FALSE(Grab_Holding());
  for (int i = 0; i < 5; ++i) frame({});

  // Saved, and run again by chamber-sim: the same CSV, byte for byte.
  tap({GLFW_KEY_F8});
  const std::string options = readFile("replay-0001.txt");
  EXPECT_NE(options.find("--force 1:"), std::string::npos) << options;
  EXPECT_EQ(run(std::string(CHAMBER_SIM) + " --args replay-0001.txt"),
            readFile("replay-0001.csv"));
}

TEST_F(GrabInWindow, FromARewoundStateTheStepItActsOnForgetsTheLaterStates) {
  // A ball shot, then rewound to before it joined: a grab of it is let go.
  tap({'B'});
  for (int i = 0; i < 20; ++i) frame({});
  tap({'P'});
  tap({GLFW_KEY_F7});
  turn(180);
  frame({GLFW_KEY_SPACE});
  ASSERT_EQ(grab.body, 0) << "the shot ball has flown beyond the ball";
  frame({});
  // Rewound ten steps and grabbed there: nothing is forgotten until a step.
  tap({',', GLFW_KEY_LSHIFT});
  const std::uint64_t newest = replay.history.newest, current = replay.history.current;
  ASSERT_EQ(current + 10, newest);
  frame({GLFW_KEY_SPACE});
  ASSERT_TRUE(Grab_Holding());
  const int held = grab.body;
  for (int i = 0; i < 5; ++i) frame({GLFW_KEY_SPACE});
  EXPECT_EQ(replay.history.newest, newest);
  frame({GLFW_KEY_SPACE, 'O'});
  EXPECT_EQ(replay.history.current, current + 1);
  EXPECT_EQ(replay.history.newest, current + 1) << "the later states are forgotten";
  // Back to before the shot ball joined, holding it: it is let go.
  frame({GLFW_KEY_SPACE});
  tap({GLFW_KEY_SPACE});
  frame({});
  ASSERT_TRUE(replay.history.current > 0);
  for (int i = 0; i < 4; ++i) tap({',', GLFW_KEY_LSHIFT});
  EXPECT_EQ(sandbox.world.objects.size(), 1u);
  EXPECT_FALSE(Grab_Holding());
  // Forward to the newest and saved: chamber-sim repeats the grabbed step.
  for (int i = 0; i < 5; ++i) tap({'.', GLFW_KEY_LSHIFT});
  ASSERT_EQ(replay.history.current, current + 1);
  tap({GLFW_KEY_F8});
  // The ball's forces are saved as --push (no arrow key was pressed), the
  // others' as --force.
  const std::string line = held == 0 ? "--push " : "--force " + std::to_string(held) + ":";
  EXPECT_NE(readFile("replay-0001.txt").find(line), std::string::npos);
  EXPECT_EQ(run(std::string(CHAMBER_SIM) + " --args replay-0001.txt"),
            readFile("replay-0001.csv"));
}

TEST_F(GrabInWindow, TheEyesOwnBallIsHeldOnlyFromOutside) {
  for (int i = 0; i < 3; ++i) frame({GLFW_KEY_SPACE});
  EXPECT_FALSE(Grab_Holding()) << "nothing ahead but the ball the eye is in";
  frame({});
  tap({GLFW_KEY_F7});
  frame({GLFW_KEY_SPACE});
  EXPECT_EQ(grab.body, 0) << "from outside, the ball is ahead of the eye";
  frame({GLFW_KEY_SPACE});
  // Back inside with Space still held: let go, as the eye would chase it.
  tap({GLFW_KEY_F7, GLFW_KEY_SPACE});
  EXPECT_FALSE(Grab_Holding());
}

TEST_F(GrabInWindow, WhileABodyIsHeldTheWheelMovesItsTargetAndNotTheEye) {
  tap({GLFW_KEY_F7});
  fake.mouseWheel += 1;
  frame({});
  EXPECT_FLOAT_EQ(instruments.outsideDistance, kOutsideStartDistance / kOutsideWheelStep);

  // Holding the ball (from outside): the wheel moves the target, not the eye.
  frame({GLFW_KEY_SPACE});
  ASSERT_TRUE(Grab_Holding());
  const float depth = grab.depth;
  fake.mouseWheel -= 1;
  frame({GLFW_KEY_SPACE});
  EXPECT_FLOAT_EQ(grab.depth, depth * kGrabWheelStep);
  EXPECT_FLOAT_EQ(instruments.outsideDistance, kOutsideStartDistance / kOutsideWheelStep);
}

}  // namespace
