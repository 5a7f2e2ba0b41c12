// The keyboard taken by a text field: the program's bindings see every key
// up, and a key held when it is given back acts only once pressed anew.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(KeyboardGate, TakenKeysReachNoBindingUntilPressedAgain) {
  Platform_ResetKeyboard();
  EXPECT_EQ(Platform_GateKey('P', GLFW_PRESS), GLFW_PRESS) << "not taken: as it is";
  Platform_TakeKeyboard(true);
  for (int key : {int('P'), GLFW_KEY_ESC, GLFW_KEY_F5, GLFW_KEY_TAB})
    EXPECT_EQ(Platform_GateKey(key, GLFW_PRESS), GLFW_RELEASE) << key;
  Platform_TakeKeyboard(false);
  // Held through the give-back: up until released once.
  EXPECT_EQ(Platform_GateKey('P', GLFW_PRESS), GLFW_RELEASE);
  EXPECT_EQ(Platform_GateKey('P', GLFW_PRESS), GLFW_RELEASE);
  EXPECT_EQ(Platform_GateKey('P', GLFW_RELEASE), GLFW_RELEASE);
  EXPECT_EQ(Platform_GateKey('P', GLFW_PRESS), GLFW_PRESS);
  // Up at the give-back: acts at once.
  EXPECT_EQ(Platform_GateKey('B', GLFW_RELEASE), GLFW_RELEASE);
  EXPECT_EQ(Platform_GateKey('B', GLFW_PRESS), GLFW_PRESS);
  Platform_ResetKeyboard();
  EXPECT_EQ(Platform_GateKey(GLFW_KEY_ESC, GLFW_PRESS), GLFW_PRESS);
}

}  // namespace
