// The testbed's ImGui windows in the program: help (F1), plots (F4),
// physics settings (F5). Each is open while its instrument's flag is on; the windows' own
// close buttons turn the flag off.
//
// Until the first window opens nothing here makes a GL call, creates a
// texture or writes a file: the program draws what it always has.
#pragma once

// The file that keeps the windows' places, in the chamber's directory;
// written once a window has been opened.
constexpr const char* kTestbedPlacesFile = "testbed.ini";

// Whether any testbed window is open: the pointer is then free for them and
// the view turns only while the right button drags.
bool TestbedWindows_AnyOpen();
// Per frame, in the camera's mouse look while a window is open: whether the
// view turns with the pointer's move in this frame. It does while the right
// button, pressed outside the windows, stays down; not in the frame it goes
// down, so that pressing it turns nothing.
bool TestbedWindows_LookDragging();
// After the debug panel and the overlay's text: the open windows, drawn
// with ImGui's OpenGL 2 renderer. Then the keyboard is taken while a text
// field is typed into.
void TestbedWindows_Draw();
// Before the GL context goes (a reset, the window rebuilt): the renderer
// frees what it made in it and starts anew in the next one.
void TestbedWindows_ContextEnding();
// From now on the places are read from kTestbedPlacesFile but never
// written (a film drawn off-screen changes no file).
void TestbedWindows_KeepPlacesFile();
// At the end of the program: the places written when they changed.
void TestbedWindows_Shutdown();
