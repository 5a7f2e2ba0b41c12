/*
 * Holds the keys table shared by the window's help and --help, built once on first call and handed
 * out by reference, and spells key names as keycaps. KeyTable_KeycapName cuts the text into runs
 * of letters and sends each run through keycapWord, copying every other character unchanged: a run
 * all in lower case gets a capital first letter, a run of three or more capitals keeps only its
 * first, and mixed or short runs stay as they are.
 */
#include "launch/key_table.h"

#include <cctype>

// A function-local static is built once, on the first call, and lives to the end of the program,
// so the reference returned never dangles.
const std::vector<KeyRow>& KeyTable_Rows() {
  static const std::vector<KeyRow> rows = {
      {"ESC", "quit"},
      {"mouse", "look around (a window open: right-drag)"},
      {"Up / Down / Left / Right", "push the ball"},
      {"F / S", "first debug value up / down"},
      {"E / D", "second debug value (view down / up)"},
      {"R / W", "third debug value (forward / back)"},
      {"left Ctrl, left Shift", "debug keys 10x / 0.1x"},
      {"Q", "zero the three debug values"},
      {"P", "pause / resume the physics"},
      {"O", "while paused: one physics step"},
      {"[ / ]", "halve / double the step rate"},
      {", / .", "paused: step back / forward (Shift: 10)"},
      {"T", "paused in a replay: take over from here"},
      {"L", "timeline window on / off"},
      {"B / Shift + B", "shoot a ball / a box (64 each)"},
      {"K / Shift + K", "build a column of five boxes / a pyramid"},
      {"I", "inspect the body at the crosshair"},
      {"Space", "held: grab the body at the crosshair"},
      {"left-drag", "a window open: grab the body under the pointer"},
      {"wheel", "grabbing: the grab's target nearer / farther"},
      {"F1", "this help window on / off"},
      {"F2", "rooms: outlined / with the ball's / off"},
      {"F3", "contacts, velocity and gravity on / off"},
      {"F4", "plots of the last 10 seconds on / off"},
      {"F5 / F6", "settings window on / off / save"},
      {"Tab / = / -, keypad + / -", "settings: next, raise, lower (Shift)"},
      {"Backspace", "settings: default value"},
      {"F7", "view the ball from outside on / off"},
      {"PageUp / PageDown, wheel", "nearer / farther (F7)"},
      {"F8", "save the session as replay-NNNN files"},
      {"F9", "write the message log to messages.txt"},
      {"F10", "film the window to video-NNNN.mp4: start / stop"},
      {"F11", "reset: start again, shot balls removed"},
      {"F12", "screenshot to screenshot-NNNN.png"},
      {"Alt + Enter", "windowed / full screen"},
  };
  return rows;
}

namespace {

// Empty is false, so keycapWord never capitalises word[0] of an empty run.
bool allLower(const std::string& word) {
  for (char c : word)
    if (!std::islower(static_cast<unsigned char>(c))) return false;
  return !word.empty();
}

// Needs three or more capitals: "ESC" qualifies, while single letters such as "F" or "B" stay
// untouched.
bool allUpper(const std::string& word) {
  for (char c : word)
    if (!std::isupper(static_cast<unsigned char>(c))) return false;
  return word.size() > 2;
}

// Examples: "mouse" gives "Mouse", "ESC" gives "Esc", and "PageUp", "Ctrl" and "F" come back
// unchanged.
std::string keycapWord(std::string word) {
  if (allLower(word)) {
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  } else if (allUpper(word)) {
    for (size_t i = 1; i < word.size(); ++i)
      word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
  }
  return word;
}

}  // namespace

// Digits end a run too, so "F12" is "F" then "1" and "2" copied, unchanged; "left Ctrl, left
// Shift" becomes "Left Ctrl, Left Shift". An empty run between two non-letters adds nothing.
std::string KeyTable_KeycapName(const std::string& keys) {
  std::string out, word;
  for (char c : keys) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    out += keycapWord(word);
    word.clear();
    out += c;
  }
  // The last run has no following non-letter to flush it, so it is converted here.
  return out + keycapWord(word);
}
