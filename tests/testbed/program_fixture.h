// Fixture for tests of the whole program frame by frame against the fake
// window library: the two-room chamber in a working directory of the
// test's own, a 640 x 480 window, and every state of the scene and the
// testbed fresh again after each test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "sandbox/sandbox.h"
#include "testbed/grab/grab.h"
#include "testbed/inspector/inspector.h"
#include "testbed/instruments/instruments.h"
#include "testbed/replay/replay_window.h"
#include "testbed/tuning/tuning_window.h"
#include "tests/core/core_fixture.h"
#include "tests/session/replay_fixtures.h"

class ProgramTest : public CoreTest {
 protected:
  std::vector<std::uint8_t> rooms = replay_fixtures::twoRoomsFile();

  void SetUp() override {
    CoreTest::SetUp();
    core.width = 640;
    core.height = 480;
    writeFile("0.ctr", std::string(rooms.begin(), rooms.end()));
  }
  void TearDown() override {
    Sandbox_Destroy();
    resetStates();
    CoreTest::TearDown();
  }
  // The scene's and the testbed's states as at the program's start.
  static void resetStates() {
    sandbox = SandboxState();
    instruments = InstrumentsState();
    replay = ReplayWindowState();
    inspector = InspectorState();
    grab = GrabState();
    tuningWindow = TuningWindowState();
  }
  // The scene's start-up in an open window, the pointer at its centre.
  void start() {
    fake.windowOpen = true;
    fake.mouseX = 320;
    fake.mouseY = 240;
    Sandbox_Initialize();
    core.screen = Screen_Sandbox;
  }
  // One frame, dt seconds after the previous one (a step every frame at
  // 0.02), with keys held.
  void frame(std::set<int> keys, double dt = 0.020) {
    fake.keysDown = std::move(keys);
    fake.time += dt;
    Core_Update();
    sandbox.hudLines.clear();
  }
  // What a command (chamber-sim, say) prints on its standard output.
  static std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }
  // Presses and releases keys in two frames.
  void tap(std::set<int> keys) {
    frame(keys);
    frame({});
  }
};
