// Screenshot files: PNG bytes, free names, never over an existing file.
#include <png.h>
#include <sys/stat.h>

#include <random>

#include "testbed/instruments/screenshot.h"
#include "tests/core/core_fixture.h"

namespace {

// Decodes PNG bytes to top-down RGB; false when libpng rejects them.
bool decode(const std::string& png, int* width, int* height, std::vector<unsigned char>* rgb) {
  // libpng's simplified reader needs a zeroed png_image carrying PNG_IMAGE_VERSION; the begin call
  // reads only the header, so the format is set afterwards and the finish call converts any stored
  // colour type to three bytes a pixel, PNG_IMAGE_SIZE giving width × height × 3.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed at width × 3 bytes, top row first, with no background
  // colour and no colour map.
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return true;
}

// The generator's fixed seed gives the same bytes each run; the sizes include 1x1 and odd widths,
// whose rows are not a multiple of four bytes.
TEST(ScreenshotPng, RoundTripsWithTheRowsTurnedTopDown) {
  std::mt19937 random(3);
  for (const auto& size : {std::pair<int, int>{1, 1}, {3, 2}, {7, 5}, {640, 480}}) {
    const int w = size.first, h = size.second;
    // Row 0 of this buffer is the image's bottom row, so the PNG must store it last.
    std::vector<unsigned char> bottomUp(static_cast<size_t>(w * h * 3));
    for (unsigned char& b : bottomUp) b = static_cast<unsigned char>(random());
    std::string png;
    ASSERT_TRUE(Screenshot_EncodePng(w, h, bottomUp, &png));
    int dw = 0, dh = 0;
    std::vector<unsigned char> topDown;
    ASSERT_TRUE(decode(png, &dw, &dh, &topDown));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    // Decoded row y must equal input row h-1-y: with h = 2, decoded row 0 is input row 1.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x)
        ASSERT_EQ(topDown[static_cast<size_t>(y * 3 * w + x)],
                  bottomUp[static_cast<size_t>((h - 1 - y) * 3 * w + x)])
            << w << "x" << h << " at " << x << "," << y;
  }
}

TEST(ScreenshotPng, RefusesEmptyImagesAndWrongBuffers) {
  std::string png;
  // The buffer must hold exactly w × h × 3 bytes: 2x2 needs 12, so 11 fails; zero and negative
  // sizes fail even where the product matches, as (-2)(-2)3 = 12 does.
  EXPECT_FALSE(Screenshot_EncodePng(0, 10, {}, &png));
  EXPECT_FALSE(Screenshot_EncodePng(2, 2, std::vector<unsigned char>(11), &png));
  EXPECT_FALSE(Screenshot_EncodePng(-2, -2, std::vector<unsigned char>(12), &png));
}

class ScreenshotFileTest : public CoreTest {};

// Names are relative to the working directory, so writeFile, mkdir and symlink below take names in
// the same place Screenshot_Save looks.
TEST_F(ScreenshotFileTest, TakesTheFirstFreeNumberAndNeverReplacesAFile) {
  const std::vector<unsigned char> pixel = {255, 0, 0};
  std::string name;
  ASSERT_TRUE(Screenshot_Save(1, 1, pixel, &name));
  EXPECT_EQ(name, "screenshot-0001.png");
  // Taken names: a file, a directory and a dangling link.
  writeFile("screenshot-0002.png", "not mine");
  // A directory and a link to nothing both count as taken, so the search must look at the name
  // itself, not only at whether a regular file opens there.
  ASSERT_EQ(mkdir("screenshot-0003.png", 0755), 0);
  ASSERT_EQ(symlink("nowhere", "screenshot-0004.png"), 0);
  ASSERT_TRUE(Screenshot_Save(1, 1, pixel, &name));
  EXPECT_EQ(name, "screenshot-0005.png");
  // Saving at 0005 left the file at 0002 with its own bytes.
  EXPECT_EQ(readFile("screenshot-0002.png"), "not mine");
  // A gap is filled first.
  ASSERT_EQ(unlink("screenshot-0001.png"), 0);
  // The search starts again from 1 each time, so the gap at 0001 is found even though 0005 exists.
  EXPECT_EQ(Screenshot_FirstFreeName(), "screenshot-0001.png");
  // Nothing but the screenshots was left behind.
  EXPECT_EQ(Platform_ListDirectory(".").size(), 2u + 4u);
}

TEST_F(ScreenshotFileTest, ADirectoryThatCannotBeWrittenGetsNoFile) {
  // Even root cannot create files in /proc.
  ASSERT_EQ(chdir("/proc"), 0);
  std::string name;
  // The save fails, yet still reports the name it tried, and no file by that name is there
  // afterwards.
  EXPECT_FALSE(Screenshot_Save(1, 1, {1, 2, 3}, &name));
  EXPECT_EQ(name, "screenshot-0001.png");
  EXPECT_FALSE(exists("screenshot-0001.png"));
}

TEST(ScreenshotName, IsFourDigitsFromOne) {
  EXPECT_EQ(Screenshot_Name(1), "screenshot-0001.png");
  EXPECT_EQ(Screenshot_Name(42), "screenshot-0042.png");
  // kMaxScreenshots is the last number four digits can show.
  EXPECT_EQ(Screenshot_Name(kMaxScreenshots), "screenshot-9999.png");
}

}  // namespace
