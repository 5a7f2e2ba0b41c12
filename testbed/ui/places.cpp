// Where each window goes, per size of the program's window: the places the
// user left at a size are kept for that size (a [Places][WxH] section of
// "testbed.ini", beside ImGui's own [Window] sections), so that a place
// chosen at 1024 x 768 never lands on the debug panel at 640 x 480, and a
// film drawn at its own size takes the places of that size.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testbed/ui/ui.h"

namespace {

// Sizes remembered: a window dragged to many sizes keeps the latest ones.
constexpr std::size_t kSizesKept = 16;
// Windows remembered in one size's section: the testbed has a handful.
constexpr std::size_t kWindowsKept = 32;
// Longest window name read back, bytes.
constexpr std::size_t kLongestName = 128;

using Places = std::map<std::string, UiRect>;  // by window name

struct PlacesState {
  std::vector<std::pair<std::string, Places>> sizes;  // by "WxH", most recent last
  std::map<std::string, std::string> placedAt;      // window name: the size it was placed for
  // Windows whose place, written by hand, is used as it is at this size.
  std::set<std::string> asWritten;
  UiRect panel, notices;
  bool panelKnown = false;
};

PlacesState places;

std::string sizeKey(float width, float height) {
  char key[32];
  std::snprintf(key, sizeof key, "%.0fx%.0f", static_cast<double>(width),
                static_cast<double>(height));
  return key;
}

std::string currentSize() {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  return sizeKey(size.x, size.y);
}

// The places of size key, made (and made the most recent) when asked to.
Places* placesOf(const std::string& key, bool make) {
  for (std::size_t i = 0; i < places.sizes.size(); ++i) {
    if (places.sizes[i].first != key) continue;
    if (!make) return &places.sizes[i].second;
    auto entry = std::move(places.sizes[i]);
    places.sizes.erase(places.sizes.begin() + static_cast<long>(i));
    places.sizes.push_back(std::move(entry));
    return &places.sizes.back().second;
  }
  if (!make) return nullptr;
  if (places.sizes.size() >= kSizesKept) places.sizes.erase(places.sizes.begin());
  places.sizes.emplace_back(key, Places());
  return &places.sizes.back().second;
}

// ImGui's settings handler: "[Places][640x480]" then "NAME=left,top,width,height".
void* readOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
  unsigned width = 0, height = 0;
  char end = 0;
  if (std::sscanf(name, "%ux%u%c", &width, &height, &end) != 2 || !width || !height) return nullptr;
  return placesOf(sizeKey(static_cast<float>(width), static_cast<float>(height)), true);
}

void readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
  Places& kept = *static_cast<Places*>(entry);
  const char* equals = std::strrchr(line, '=');
  if (!equals || equals == line || static_cast<std::size_t>(equals - line) > kLongestName) return;
  float left = 0, top = 0, width = 0, height = 0;
  if (std::sscanf(equals + 1, "%f,%f,%f,%f", &left, &top, &width, &height) != 4) return;
  if (!std::isfinite(left) || !std::isfinite(top) || !(width > 0) || !(height > 0) ||
      !std::isfinite(width) || !std::isfinite(height))
    return;
  const std::string name(line, equals);
  if (kept.size() >= kWindowsKept && !kept.count(name)) return;
  kept[name] = {left, top, left + width, top + height};
}

void writeAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
  Ui_KeepPlaces();
  for (const auto& [key, kept] : places.sizes) {
    if (kept.empty()) continue;
    out->appendf("[%s][%s]\n", handler->TypeName, key.c_str());
    for (const auto& [name, r] : kept)
      out->appendf("%s=%.0f,%.0f,%.0f,%.0f\n", name.c_str(), static_cast<double>(r.left),
                   static_cast<double>(r.top), static_cast<double>(r.right - r.left),
                   static_cast<double>(r.bottom - r.top));
    out->append("\n");
  }
}

// Where window name is now, or where ImGui's own settings will put it.
bool currentRect(const char* name, UiRect* rect) {
  if (const ImGuiWindow* w = ImGui::FindWindowByName(name)) {
    *rect = {w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
    return true;
  }
  const ImGuiWindowSettings* s = ImGui::FindWindowSettings(ImHashStr(name));
  if (!s || s->Size.x <= 0 || s->Size.y <= 0) return false;
  *rect = {static_cast<float>(s->Pos.x), static_cast<float>(s->Pos.y),
           static_cast<float>(s->Pos.x + s->Size.x), static_cast<float>(s->Pos.y + s->Size.y)};
  return true;
}

// A place that shows the whole window and leaves the panel clear.
bool fits(const UiRect& r) {
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const bool inside = r.left >= 0 && r.top >= 0 && r.right <= screen.x && r.bottom <= screen.y;
  return inside && !(places.panelKnown && (UiRect_Overlap(r, places.panel) ||
                                            UiRect_Overlap(r, places.notices)));
}

void placeAt(const UiRect& r, ImGuiCond condition) {
  ImGui::SetNextWindowPos(ImVec2(r.left, r.top), condition);
  ImGui::SetNextWindowSize(ImVec2(r.right - r.left, r.bottom - r.top), condition);
}

}  // namespace

void Ui_AddPlacesHandler() {
  places = PlacesState();
  ImGuiSettingsHandler handler;
  handler.TypeName = "Places";
  handler.TypeHash = ImHashStr("Places");
  handler.ReadOpenFn = readOpen;
  handler.ReadLineFn = readLine;
  handler.WriteAllFn = writeAll;
  ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

void Ui_SetPanel(const UiRect& panel, const UiRect& notices) {
  places.panel = panel;
  places.notices = notices;
  places.panelKnown = true;
}

UiRect Ui_Panel() { return places.panelKnown ? places.panel : UiRect{}; }

void Ui_KeepPlaces() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  if (!context || screen.x <= 1 || screen.y <= 1) return;
  const std::string key = currentSize();
  for (const ImGuiWindow* w : context->Windows) {
    auto placed = places.placedAt.find(w->Name);
    // Only the windows placed through Ui_PlaceNextWindow at this size.
    if (placed == places.placedAt.end() || placed->second != key) continue;
    (*placesOf(key, true))[w->Name] = {w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x,
                                       w->Pos.y + w->Size.y};
  }
}

void Ui_PlaceNextWindow(const char* name, const UiRect& firstPlace, float leastWidth) {
  // Never narrower than its title with its two buttons, nor than what it
  // needs for its longest label: no word of either is cut.
  const ImGuiStyle& style = ImGui::GetStyle();
  const char* shownEnd = std::strstr(name, "##");
  const float title = ImGui::CalcTextSize(name, shownEnd).x + 2 * style.FramePadding.x +
                      2 * (ImGui::GetFontSize() + style.ItemInnerSpacing.x);
  // Where the room for it is less (a small window, the panel wide), it
  // takes the room: whatever does not fit scrolls, and the panel and the
  // screen's edges stay clear.
  const float least = std::min(std::max(title, leastWidth), firstPlace.right - firstPlace.left);
  ImGui::SetNextWindowSizeConstraints(ImVec2(least, 0), ImVec2(FLT_MAX, FLT_MAX));
  const std::string key = currentSize();
  std::string& placedAt = places.placedAt[name];
  UiRect now;
  if (placedAt == key) {
    // A window the panel has grown under, or that was left on it or partly
    // off the screen, goes back to its first place once the button is up
    // (not while it is being moved or resized), when that place is clear.
    // A place written by hand is the writer's.
    const bool corrected = !places.asWritten.count(name) && !ImGui::GetIO().MouseDown[0] &&
                           currentRect(name, &now) && !fits(now) && fits(firstPlace);
    placeAt(firstPlace, corrected ? ImGuiCond_Always : ImGuiCond_FirstUseEver);
    return;
  }
  const bool firstSize = placedAt.empty();
  placedAt = key;
  places.asWritten.erase(name);
  // The place kept for this size.
  if (const Places* kept = placesOf(key, false)) {
    auto found = kept->find(name);
    if (found != kept->end()) {
      placeAt(found->second, ImGuiCond_Always);
      return;
    }
  }
  // No place of this size: ImGui's own (the last one used) where it fits
  // here. A file without any size's places (hand-written, or from before
  // they were kept) is taken as it is at the first size.
  const bool known = currentRect(name, &now);
  if (known && !fits(now) && firstSize && places.sizes.empty()) {
    places.asWritten.insert(name);
    placeAt(firstPlace, ImGuiCond_FirstUseEver);
    return;
  }
  if (!known || fits(now)) {
    placeAt(firstPlace, ImGuiCond_FirstUseEver);
    return;
  }
  placeAt(firstPlace, ImGuiCond_Always);
}
