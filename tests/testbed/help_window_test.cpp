// The help window (F1) shows every key of the table `chamber --help` prints,
// at its first place in the smallest and a common window size.
#include <imgui_internal.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "launch/key_table.h"
#include "launch/launch.h"
#include "tests/testbed/ui_fixture.h"

namespace {

struct PrintedKey {
  std::string keys, action;
};

// The rows of --help's key table: "  KEYS<padded to 26> ACTION", after the
// line that introduces them.
std::vector<PrintedKey> printedKeys() {
  std::istringstream text(Launch_HelpText());
  std::vector<PrintedKey> keys;
  bool inTable = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("once per press):", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable || line.size() < 30) continue;
    std::string column = line.substr(2, 26);
    column.erase(column.find_last_not_of(' ') + 1);
    keys.push_back({column, line.substr(29)});
  }
  return keys;
}

class HelpWindowTest : public UiTest {
 protected:
  // Draws the help at its first place in a new context, logging every text
  // it holds (while ImGui logs, it clips nothing: the rows scrolled out of
  // view are logged too).
  std::string everythingShown(float width, float height) {
    Ui_DestroyContext();
    Ui_CreateContext(nullptr);
    input.width = width;
    input.height = height;
    const float panelHalf = 180, panelTop = height - 300;
    const UiRect panel{width / 2 - panelHalf, panelTop, width / 2 + panelHalf, height - 100};
    const UiRect place = Ui_FirstPlace(kHelpWindow, width, height, panel);
    bool open = true;
    const std::vector<UiKeyRow> rows = HelpWindow_Rows();
    // The end of a window ends ImGui's log and empties its buffer: the
    // log goes to a file, which that end closes.
    char path[] = "/tmp/help-window-XXXXXX";
    const int file = mkstemp(path);
    EXPECT_GE(file, 0);
    close(file);
    auto draw = [&] {
      ImGui::LogToFile(-1, path);
      HelpWindow_Draw(&open, rows, place);
      ImGui::LogFinish();
    };
    frame(draw);
    frame(draw);
    EXPECT_TRUE(open);
    std::ifstream log(path);
    std::ostringstream shown;
    shown << log.rdbuf();
    unlink(path);
    return shown.str();
  }
};

TEST_F(HelpWindowTest, ShowsEveryKeyThatHelpPrints) {
  const std::vector<PrintedKey> printed = printedKeys();
  ASSERT_EQ(printed.size(), KeyTable_Rows().size()) << Launch_HelpText();
  for (float width : {640.0f, 1024.0f}) {
    const std::string shown = everythingShown(width, width * 0.75f);
    for (const PrintedKey& key : printed) {
      EXPECT_NE(shown.find(KeyTable_KeycapName(key.keys)), std::string::npos)
          << width << " wide: the keys " << key.keys;
      EXPECT_NE(shown.find(key.action), std::string::npos)
          << width << " wide: the action " << key.action;
    }
  }
}

}  // namespace
