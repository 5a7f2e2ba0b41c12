// The letters a frame drew, read back from ImGui's draw data: each glyph's
// quad carries its place in the font atlas, so the quads give the letters
// and where they went, as a renderer would show them.
#pragma once

#include <imgui.h>

#include <map>
#include <utility>
#include <vector>

struct DrawnGlyph {
  char c;
  float x, y;  // the glyph's quad's top left, pixels
};

// Every printable glyph of the last frame's draw data, in the order drawn.
// A glyph clipped at a window's edge (its quad cut, its atlas place with it)
// is left out.
inline std::vector<DrawnGlyph> DrawnGlyphs() {
  std::map<std::pair<float, float>, char> atlas;  // a glyph's top-left in the atlas
  ImFont* font = ImGui::GetFont();
  for (char c = '!'; c <= '~'; ++c) {
    const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c));
    if (g && g->Visible) atlas[{g->U0, g->V0}] = c;
  }
  std::vector<DrawnGlyph> glyphs;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; data && l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const auto found = atlas.find({v[i].uv.x, v[i].uv.y});
      if (found == atlas.end()) continue;
      const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(found->second));
      // A glyph's quad: top left, top right, bottom right, bottom left.
      if (v[i + 1].uv.x != g->U1 || v[i + 1].uv.y != g->V0 || v[i + 2].uv.x != g->U1 ||
          v[i + 2].uv.y != g->V1 || v[i + 3].uv.x != g->U0 || v[i + 3].uv.y != g->V1)
        continue;
      glyphs.push_back({found->second, v[i].pos.x, v[i].pos.y - g->Y0});
      i += 3;
    }
  }
  return glyphs;
}
