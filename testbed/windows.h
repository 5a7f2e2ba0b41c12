// The testbed's ImGui windows in the program: help (F1), plots (F4),
// physics settings (F5), the inspector (I), the timeline (L, and by itself while paused or in
// a replay when another of them is open), and the status overlay at the top
// left while there is a status line (PAUSED, the step rate, the step line,
// the settings line, a file's fault). Each window is open while its
// instrument's flag is on; the windows' own close buttons turn the flag off.
//
// Until the first window opens or the first status line shows, nothing here
// makes a GL call or creates a texture; until a window opens, nothing here
// writes a file: the program draws what it always has.
#pragma once

// The file that keeps the windows' places, in the chamber's directory;
// written once a window has been opened.
constexpr const char* kTestbedPlacesFile = "testbed.ini";

// Whether any testbed window is open: the pointer is then free for them and
// the view turns only while the right button drags.
bool TestbedWindows_AnyOpen();
// Whether the pointer was on one of the windows (or dragging in one) in the
// last frame drawn: a click there is the window's, not the scene's.
bool TestbedWindows_PointerOnWindow();
// Per frame, in the camera's mouse look while a window is open: whether the
// view turns with the pointer's move in this frame. It does while the right
// button, pressed outside the windows, stays down; not in the frame it goes
// down, so that pressing it turns nothing.
bool TestbedWindows_LookDragging();
// At the end of the frame's render: the open windows and the status
// overlay over them, drawn with ImGui's OpenGL 2 renderer. Then the keyboard
// is taken while a text field is typed into. With CHAMBER_TESTBED_REPORT
// naming a file (in tests), the windows' rectangles and the status lines
// are written there whenever they change (see Ui_WindowsReport).
void TestbedWindows_Draw();
// Before the GL context goes (a reset, the window rebuilt): the renderer
// frees what it made in it and starts anew in the next one.
void TestbedWindows_ContextEnding();
// From now on the places are read from kTestbedPlacesFile but never
// written (a film drawn off-screen changes no file).
void TestbedWindows_KeepPlacesFile();
// At the end of the program: the places written when they changed.
void TestbedWindows_Shutdown();
