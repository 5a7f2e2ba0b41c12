// The inspector: every field of one body, in the state in view, and the
// option that makes it again.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "testbed/ui/ui.h"

namespace {

const ImVec4 kFieldColour(1, 1, 0.3f, 1);

// "%.9g": the shortest printf form that reads back as the same float.
std::string number(float value) {
  // 32 bytes hold any "%.9g" of a float with room to spare: the longest, such as
  // "-1.17549435e-38", is 15 characters and the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Each comma is followed by a blank, e.g. "1, 0.5, -2", so that Inspector_WrapAtCommas can break
// the row after any of them.
std::string vector(const vec3f& v) { return number(v.x) + ", " + number(v.y) + ", " + number(v.z); }

// "X,Y,Z" as chamber-sim reads it.
std::string optionNumbers(const vec3f& v) {
  // No blanks, unlike vector: "1,0.5,-2" stays one word after the option's name.
  return number(v.x) + "," + number(v.y) + "," + number(v.z);
}

// Text drawn in rows of the room left on the line, each ended after a comma
// or at a blank: ImGui's own wrapping also breaks after a full stop, which
// would cut "0.0106652966" in two.
void numbersWrapped(const std::string& text) {
  // Measured against the room left at the cursor, which inside a table is the cell's width.
  for (const std::string& row : Inspector_WrapAtCommas(text, ImGui::GetContentRegionAvail().x))
    ImGui::TextUnformatted(row.c_str());
}

const char* const kCopyLabel = "Copy as chamber-sim option";

const char* const kWindowName = "Inspector (I)###Inspector";

// Sizes the window's first place every frame; only when keepClear is set does it also move the
// window off the body on screen, for that one frame.
void place(const UiRect& firstPlace, InspectorWindowState& state) {
  // Its button's label whole, and its longest field's name beside a number.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button = ImGui::CalcTextSize(kCopyLabel).x + 2 * style.FramePadding.x;
  // The longest field name beside a long number with its comma, plus both cells' padding on both
  // sides (four paddings).
  const float field = ImGui::CalcTextSize("orientation").x +
                      ImGui::CalcTextSize("-1.23456789e-05,").x + 4 * style.CellPadding.x;
  // The scrollbar's width is added so that a scrollbar, when it shows, takes none of the content's
  // width.
  Ui_PlaceNextWindow(kWindowName, firstPlace,
                     std::max(button, field) + 2 * style.WindowPadding.x + style.ScrollbarSize);
  // keepClear is a one-shot request: cleared here, so later frames leave the window wherever the
  // user drags it.
  if (!state.keepClear) return;
  state.keepClear = false;
  UiRect now = firstPlace;
  // The window's rectangle as ImGui last drew it; before it was ever drawn, its first place is
  // used.
  if (const ImGuiWindow* w = ImGui::FindWindowByName(kWindowName))
    now = {w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // Unchanged when it does not cover the body; otherwise the first spot right, left, under or over
  // the body that stays on screen and covers neither the body nor the panel, else unchanged.
  const UiRect beside = Ui_PlaceBeside(now, state.bodyOnScreen, Ui_Panel(), screen.x, screen.y);
  // ImGuiCond_Always overrides, for this frame, the position Ui_PlaceNextWindow set.
  ImGui::SetNextWindowPos(ImVec2(beside.left, beside.top), ImGuiCond_Always);
}

// Rows the body list shows at once; more scroll.
constexpr float kListRows = 4.5f;

UiRect itemRect() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x, max.y};
}

// The body list; the index picked, or -1.
int bodyList(const std::vector<std::string>& names, int selected, InspectorWindowState& state) {
  int picked = -1;
  // One rectangle per name each frame; if the list box is not drawn they all stay empty.
  state.bodyRows.assign(names.size(), UiRect());
  // A quarter row below the last name: 2 names give 2.25 rows; 10 names give 4.5, the half row
  // showing that the list scrolls.
  const float rows = std::min(kListRows, static_cast<float>(names.size()) + 0.25f);
  const ImVec2 size(-1, rows * ImGui::GetTextLineHeightWithSpacing());
  if (ImGui::BeginListBox("##bodies", size)) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool isSelected = static_cast<int>(i) == selected;
      if (ImGui::Selectable(names[i].c_str(), isSelected)) picked = static_cast<int>(i);
      state.bodyRows[i] = itemRect();
    }
    ImGui::EndListBox();
  }
  return picked;
}

void fieldTable(const InspectedBody& body) {
  const ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp;
  // BeginTable returning false must not be followed by EndTable, so this returns at once.
  if (!ImGui::BeginTable("fields", 2, flags)) return;
  // The field names wrap at their blanks, never inside a word, so that the
  // numbers have the room; they wrap at their commas.
  const std::vector<InspectorRow> rows = Inspector_Rows(body);
  // Wrapped at width 0, every piece is its own row, so this finds the widest single word; "angular
  // momentum" then goes on two lines rather than being cut inside a word.
  float widestWord = 0;
  for (const InspectorRow& row : rows)
    for (const std::string& word : Inspector_WrapAtCommas(row.field, 0))
      widestWord = std::max(widestWord, ImGui::CalcTextSize(word.c_str()).x);
  ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthFixed, widestWord);
  ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
  for (const InspectorRow& row : rows) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::PushStyleColor(ImGuiCol_Text, kFieldColour);
    // At the column's width, words that fit together share a row again.
    for (const std::string& line : Inspector_WrapAtCommas(row.field, widestWord))
      ImGui::TextUnformatted(line.c_str());
    ImGui::PopStyleColor();
    ImGui::TableNextColumn();
    numbersWrapped(row.value);
  }
  ImGui::EndTable();
}

void roomTable(const InspectedBody& body) {
  ImGui::Text("Rooms it reaches into: %zu", body.rooms.size());
  if (body.rooms.empty()) return;
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (!ImGui::BeginTable("rooms", 2, flags)) return;
  ImGui::TableSetupColumn("Room", ImGuiTableColumnFlags_WidthStretch, 1);
  ImGui::TableSetupColumn("Gravity", ImGuiTableColumnFlags_WidthStretch, 4);
  ImGui::TableHeadersRow();
  for (const InspectedRoom& room : body.rooms) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("%u", room.index);
    ImGui::TableNextColumn();
    numbersWrapped(vector(room.gravity));
  }
  ImGui::EndTable();
}

void contactTable(const InspectedBody& body) {
  ImGui::Text("Contacts of the last step: %zu", body.contacts.size());
  if (body.contacts.empty()) return;
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
  if (!ImGui::BeginTable("contacts", 4, flags)) return;
  ImGui::TableSetupColumn("Pass", ImGuiTableColumnFlags_WidthStretch, 0.6f);
  ImGui::TableSetupColumn("With", ImGuiTableColumnFlags_WidthStretch, 1);
  ImGui::TableSetupColumn("Point", ImGuiTableColumnFlags_WidthStretch, 3);
  ImGui::TableSetupColumn("Correction", ImGuiTableColumnFlags_WidthStretch, 3);
  ImGui::TableHeadersRow();
  for (const InspectedContact& c : body.contacts) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // Shown counting from one: a pass of 0 reads 1.
    ImGui::Text("%d", c.pass + 1);
    ImGui::TableNextColumn();
    ImGui::Text("%s %u", c.withRoom ? "room" : "body", c.other);
    ImGui::TableNextColumn();
    numbersWrapped(vector(c.point));
    ImGui::TableNextColumn();
    numbersWrapped(vector(c.correction));
  }
  ImGui::EndTable();
}

}  // namespace

std::vector<InspectorRow> Inspector_Rows(const InspectedBody& body) {
  // Whether the size row is called half-size or radius; both show the same size field.
  const bool box = body.shape == InspectedShape::Box;
  const float* q = body.orientation;
  return {
      {"position", vector(body.position)},
      {"velocity", vector(body.velocity)},
      {"orientation w, x, y, z",
       number(q[0]) + ", " + number(q[1]) + ", " + number(q[2]) + ", " + number(q[3])},
      {"angular velocity", vector(body.angularVelocity)},
      {"angular momentum", vector(body.angularMomentum)},
      {"force", vector(body.force)},
      {"torque", vector(body.torque)},
      {"gravity", vector(body.gravity)},
      {"mass", number(body.mass)},
      {box ? "half-size" : "radius", number(body.size)},
  };
}

std::string Inspector_RemakeOption(const InspectedBody& body) {
  // Body 0 is the ball, remade through --start and --velocity.
  if (body.index == 0)
    return "--start " + optionNumbers(body.position) + " --velocity " +
           optionNumbers(body.velocity);
  if (body.shape == InspectedShape::Box) {
    // The full form: a box is made again turned as it is.
    const float* q = body.orientation;
    // Ten numbers in one word: position, velocity, then the four orientation values in the order
    // w, x, y, z.
    return "--box " + optionNumbers(body.position) + "," + optionNumbers(body.velocity) + "," +
           number(q[0]) + "," + number(q[1]) + "," + number(q[2]) + "," + number(q[3]);
  }
  // A ball other than body 0: position and velocity only, with no orientation.
  return "--body " + optionNumbers(body.position) + "," + optionNumbers(body.velocity);
}

std::vector<std::string> Inspector_WrapAtCommas(const std::string& text, float width) {
  std::vector<std::string> rows;
  std::string row;
  std::size_t start = 0;
  // Example: "1, 0.5, -2" splits into the pieces "1,", " 0.5," and " -2"; each blank travels with
  // the word after it.
  while (start < text.size()) {
    // The next piece: up to and with a comma, or up to a blank.
    std::size_t end = start;
    while (end < text.size() && text[end] != ',' && (text[end] != ' ' || end == start)) ++end;
    if (end < text.size() && text[end] == ',') ++end;
    std::string piece = text.substr(start, end - start);
    start = end;
    const std::string joined = row + piece;
    // A piece wider than the width on its own is never split: the test needs a row that is not
    // empty, so such a piece gets a row of its own.
    if (!row.empty() && ImGui::CalcTextSize(joined.c_str()).x > width) {
      rows.push_back(row);
      // A row never starts with the blank it was broken at.
      row = piece.substr(piece.find_first_not_of(' ') == std::string::npos
                             ? piece.size()
                             : piece.find_first_not_of(' '));
    } else {
      row = joined;
    }
  }
  // Empty text still gives one empty row, so the caller draws one line.
  if (!row.empty() || rows.empty()) rows.push_back(row);
  return rows;
}

std::string Inspector_BodyName(std::size_t index, InspectedShape shape) {
  const char* kind = shape == InspectedShape::Box ? "box" : "ball";
  // E.g. "Body 0 (the ball)", "Body 3 (box)", "Body 4 (ball)".
  return "Body " + std::to_string(index) + " (" + (index == 0 ? "the ball" : kind) + ")";
}

InspectorWindowActions InspectorWindow_Draw(bool* open, InspectorWindowState& state,
                                            const std::vector<std::string>& bodyNames,
                                            int selected, const InspectedBody* body,
                                            std::uint64_t step, const UiRect& firstPlace) {
  InspectorWindowActions actions;
  // Cleared every frame, so a collapsed window, or one with no body, leaves no button rectangle
  // from an earlier frame.
  state.copyButton = UiRect();
  // Called before Begin: the SetNextWindow calls inside it only act on the next Begin.
  place(firstPlace, state);
  // The text after "###" alone makes the ID, so this must stay equal to kWindowName, which place
  // looks up.
  if (!ImGui::Begin("Inspector (I)###Inspector", open)) {
    ImGui::End();
    return actions;
  }
  // The list shows in every case; select is -1 unless a name was clicked this frame.
  actions.select = bodyList(bodyNames, selected, state);
  ImGui::Text("Step %llu", static_cast<unsigned long long>(step));
  if (selected < 0) {
    ImGui::TextWrapped("No body selected: press I with a body at the crosshair, click one, or "
                       "pick one from the list.");
  } else if (!body) {
    ImGui::TextWrapped("Body %d is not in the world at this step.", selected);
  } else {
    const std::string option = Inspector_RemakeOption(*body);
    if (ImGui::Button(kCopyLabel)) {
      ImGui::SetClipboardText(option.c_str());
      actions.copied = true;
    }
    // Taken after the button, whether or not it was clicked this frame.
    state.copyButton = itemRect();
    numbersWrapped(option);
    fieldTable(*body);
    roomTable(*body);
    contactTable(*body);
  }
  ImGui::End();
  return actions;
}
