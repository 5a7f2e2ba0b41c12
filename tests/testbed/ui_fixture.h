// An ImGui context without a renderer, driven frame by frame through the
// same input record the program fills from the platform.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "testbed/ui/ui.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ui_DestroyContext();
    Ui_CreateContext(nullptr);
    input.width = 1024;
    input.height = 768;
  }
  void TearDown() override { Ui_DestroyContext(); }

  // One frame: input fed, the windows drawn by draw, the frame ended. Typed
  // characters go with this frame only.
  void frame(const std::function<void()>& draw) {
    Ui_NewFrame(input);
    draw();
    Ui_EndFrame();
    input.characters.clear();
    input.wheelNotches = 0;
  }

  // A left click (down in one frame, up in the next) at x, y.
  void click(float x, float y, const std::function<void()>& draw) {
    input.mouseX = x;
    input.mouseY = y;
    frame(draw);
    input.mouseButtons[0] = true;
    frame(draw);
    input.mouseButtons[0] = false;
    frame(draw);
  }

  // Types text, then presses Enter for one frame.
  void typeAndEnter(const std::string& text, const std::function<void()>& draw) {
    for (char c : text) input.characters.push_back(static_cast<unsigned char>(c));
    frame(draw);
    input.keysHeld = {GLFW_KEY_ENTER};
    frame(draw);
    input.keysHeld.clear();
    frame(draw);
  }

  UiInput input;
};

inline float centreX(const UiRect& r) { return (r.left + r.right) / 2; }
inline float centreY(const UiRect& r) { return (r.top + r.bottom) / 2; }
