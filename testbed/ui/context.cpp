// The ImGui context of the testbed's windows: made once, fed each frame from
// the platform's input records, its places kept as ini text by the caller.
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

#include "geometry/read_file.h"
#include "platform/platform.h"
#include "testbed/ui/ui.h"

namespace {

// Text size of the windows, pixels: as the debug panel's font.
constexpr float kFontPixels = 15;

bool placesChanged = false;

bool held(const UiInput& input, int key) {
  for (int k : input.keysHeld)
    if (k == key) return true;
  return false;
}

// Largest font file the windows take, bytes: a TrueType font of every
// script is some tens of megabytes.
constexpr std::size_t kMaxFontBytes = std::size_t(64) << 20;

// Hands the font file's bytes to ImGui's atlas, which keeps them. Read here,
// not by ImGui (whose fopen would wait for ever on a named pipe in the
// font's place): only a regular file, within kMaxFontBytes, and not empty
// (ImGui stops the program on an empty font file).
void addFontFile(ImFontAtlas& atlas, const char* path) {
  std::string bytes;
  if (!path || !ReadFileBytes(path, &bytes, kMaxFontBytes) || bytes.empty()) return;
  void* owned = IM_ALLOC(bytes.size());
  std::memcpy(owned, bytes.data(), bytes.size());
  atlas.AddFontFromMemoryTTF(owned, static_cast<int>(bytes.size()), kFontPixels);
}

}  // namespace

void Ui_CreateContext(const char* fontFile) {
  if (ImGui::GetCurrentContext()) return;
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // The places go to the chamber's "testbed.ini" through Ui_SavePlaces, and
  // only once a window was opened: ImGui writes no file of its own.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  Ui_AddPlacesHandler();
  // The keys of a text field, by the program's key codes.
  io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
  io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESC;
  io.KeyMap[ImGuiKey_A] = 'A';
  io.KeyMap[ImGuiKey_C] = 'C';
  io.KeyMap[ImGuiKey_V] = 'V';
  io.KeyMap[ImGuiKey_X] = 'X';
  io.KeyMap[ImGuiKey_Y] = 'Y';
  io.KeyMap[ImGuiKey_Z] = 'Z';
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.Colors[ImGuiCol_WindowBg].w = 0.8f;
  // The atlas in memory, built by FreeType as the debug panel's font is;
  // the renderer makes its texture from it when it first draws. A file that
  // is no font, or a damaged one, leaves ImGui's own font in its place.
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  addFontFile(*io.Fonts, fontFile);
  if (io.Fonts->Fonts.empty() || !io.Fonts->Build()) {
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
    io.Fonts->Build();
  }
  placesChanged = false;
}

void Ui_DestroyContext() {
  if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
}

bool Ui_HasContext() { return ImGui::GetCurrentContext() != nullptr; }

void Ui_NewFrame(const UiInput& input) {
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 size(input.width > 0 ? input.width : 1, input.height > 0 ? input.height : 1);
  // The places at the size being left are kept for it.
  if (size.x != io.DisplaySize.x || size.y != io.DisplaySize.y) Ui_KeepPlaces();
  io.DisplaySize = size;
  io.DeltaTime = input.seconds > 0 ? static_cast<float>(input.seconds) : 1.0f / 60;
  io.MousePos = ImVec2(input.mouseX, input.mouseY);
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = input.mouseButtons[b];
  io.MouseWheel = input.wheelNotches;
  // The keys and the typed characters reach the windows only while a text
  // field (entered with a click or Ctrl+click) takes them: otherwise they
  // are the program's keys, and Tab or "=" pressed for the settings keys
  // would also move ImGui's focus into a field and type there. Whether a
  // field is being typed into is asked of ImGui as the last frame left it
  // (io.WantTextInput lags a frame behind).
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool typing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
  for (bool& down : io.KeysDown) down = false;
  if (typing)
    for (int key : input.keysHeld)
      if (key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[key] = true;
  // The modifiers always: Ctrl+click enters an exact value.
  io.KeyShift = held(input, GLFW_KEY_LSHIFT) || held(input, GLFW_KEY_RSHIFT);
  io.KeyCtrl = held(input, GLFW_KEY_LCTRL) || held(input, GLFW_KEY_RCTRL);
  io.KeyAlt = held(input, GLFW_KEY_LALT) || held(input, GLFW_KEY_RALT);
  if (typing)
    for (unsigned c : input.characters) io.AddInputCharacter(c);
  ImGui::NewFrame();
}

void Ui_EndFrame() {
  ImGui::Render();
  ImGuiIO& io = ImGui::GetIO();
  if (io.WantSaveIniSettings) {
    placesChanged = true;
    io.WantSaveIniSettings = false;
  }
}

bool Ui_WantsPointer() { return ImGui::GetIO().WantCaptureMouse; }
bool Ui_WantsText() { return ImGui::GetIO().WantTextInput; }

void Ui_LoadPlaces(const std::string& text) {
  ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

std::string Ui_SavePlaces() {
  size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  return std::string(text, size);
}

bool Ui_PlacesChanged() {
  const bool changed = placesChanged;
  placesChanged = false;
  return changed;
}
