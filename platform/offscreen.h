// Drawing without a display: an off-screen OpenGL context from Mesa through
// EGL (its surfaceless platform), standing in for the window when
// Platform_UseOffscreen was called. Internal to the platform layer.
#pragma once

#include <string>

namespace offscreen {

// Makes a context with a width x height colour and depth buffer and makes it
// current; false with error set when Mesa cannot give one.
bool open(int width, int height, std::string* error);
void close();
bool isOpen();
void size(int* width, int* height);

}  // namespace offscreen
