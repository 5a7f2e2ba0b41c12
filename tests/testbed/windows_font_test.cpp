// The windows' font: "vera.ttf" when it is a font, ImGui's own when the file
// is missing, empty, not a font or cut short; never a stopped program.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testbed/ui/ui.h"

namespace {

const char* veraPath() {
  const char* path = std::getenv("CHAMBER_TEST_FONT");
  return path ? path : "/usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf";
}

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowsFontTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Ui_DestroyContext();
    std::remove(file.c_str());
  }

  // The context made with a font file holding bytes, then one frame drawing
  // a window of text, as the program's first testbed frame does.
  std::string fontNameWith(const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    Ui_DestroyContext();
    Ui_CreateContext(file.c_str());
    UiInput input;
    input.width = 640;
    input.height = 480;
    Ui_NewFrame(input);
    ImGui::Begin("Text");
    ImGui::TextUnformatted("Physics: gravity 0.0123456");
    ImGui::End();
    Ui_EndFrame();
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    return ImGui::GetFont()->GetDebugName();
  }

  std::string file = testing::TempDir() + "windows_font_test.ttf";
};

TEST_F(WindowsFontTest, VeraWhenItIsAFontElseImGuisOwn) {
  const std::string vera = readAll(veraPath());
  ASSERT_GT(vera.size(), 30000u);
  std::string noise(50000, '\0');
  unsigned state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  struct Case {
    const char* what;
    std::string bytes;
    bool vera;
  };
  const Case cases[] = {
      {"Vera", vera, true},
      {"an empty file", "", false},
      {"noise", noise, false},
      {"Vera cut short after its tables' directory", vera.substr(0, 30000), false},
      {"Vera's first bytes only", vera.substr(0, 12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = fontNameWith(c.bytes);
    if (c.vera)
      EXPECT_EQ(name.find("ProggyClean"), std::string::npos) << name;
    else
      EXPECT_NE(name.find("ProggyClean"), std::string::npos) << name;
  }
}

TEST_F(WindowsFontTest, NoFileGivesImGuisOwn) {
  Ui_CreateContext((testing::TempDir() + "no-such-font.ttf").c_str());
  EXPECT_NE(std::string(ImGui::GetIO().Fonts->Fonts[0]->GetDebugName()).find("ProggyClean"),
            std::string::npos);
}

}  // namespace
