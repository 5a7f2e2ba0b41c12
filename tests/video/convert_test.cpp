// The films' colour conversion: the fast path gives the plain per-pixel
// rules' bits, and the rules are BT.601 in studio range.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "video/video.h"

namespace {

// The conversion written the plain way: every luma sample from its pixel,
// every colour sample from the sum of its 2x2 block, top row first.
void referenceToYuv420(const unsigned char* bgraBottomUp, int width, int height,
                       const VideoPlanes& planes) {
  auto pixel = [&](int x, int y) {  // y counted from the top
    return bgraBottomUp + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
  };
  for (int y = 0; y < (height & ~1); ++y)
    for (int x = 0; x < (width & ~1); ++x) {
      const unsigned char* p = pixel(x, y);
      planes.luma[y * planes.lumaStride + x] =
          static_cast<unsigned char>((8415 * p[2] + 16520 * p[1] + 3208 * p[0] + (16 << 15) + (1 << 14)) >> 15);
    }
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      int blue = 0, green = 0, red = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const unsigned char* p = pixel(2 * x + dx, 2 * y + dy);
          blue += p[0];
          green += p[1];
          red += p[2];
        }
      const int offset = (128 << 15) + (1 << 14);
      planes.blue[y * planes.colourStride + x] =
          static_cast<unsigned char>((-1214 * red - 2384 * green + 3598 * blue + offset) >> 15);
      planes.red[y * planes.colourStride + x] =
          static_cast<unsigned char>((3598 * red - 3013 * green - 585 * blue + offset) >> 15);
    }
}

// Planes with room to spare on the right of each row and below the last,
// filled with a mark that a conversion must leave where it writes nothing.
struct Planes {
  static constexpr unsigned char kMark = 0xA5;
  int width, height, lumaStride, colourStride;
  std::vector<unsigned char> luma, blue, red;
  Planes(int w, int h, int padding)
      : width(w & ~1), height(h & ~1), lumaStride(width + padding),
        colourStride(width / 2 + padding),
        luma(static_cast<std::size_t>(lumaStride) * (height + 1), kMark),
        blue(static_cast<std::size_t>(colourStride) * (height / 2 + 1), kMark),
        red(blue) {}
  VideoPlanes view() {
    return VideoPlanes{luma.data(), blue.data(), red.data(), lumaStride, colourStride};
  }
};

TEST(VideoToYuv420, GivesThePlainRulesBitsAtEverySize) {
  std::mt19937 random(31);
  // Sides from 2 up, odd and even, and widths on either side of the fast
  // path's 16 columns; then random ones.
  std::vector<std::pair<int, int>> sizes = {{2, 2},   {3, 3},   {15, 2},  {16, 2},  {17, 5},
                                            {18, 4},  {31, 7},  {32, 8},  {33, 9},  {47, 3},
                                            {640, 6}, {1025, 5}};
  for (int i = 0; i < 300; ++i)
    sizes.push_back({2 + static_cast<int>(random() % 90), 2 + static_cast<int>(random() % 30)});
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 4);
    // Half the frames in full random bytes, half near the extremes, where a
    // lane that saturates or wraps would show.
    const bool extremes = random() % 2 == 0;
    for (unsigned char& byte : frame) {
      const unsigned r = random();
      byte = static_cast<unsigned char>(extremes ? (r % 2 ? 255 - r % 4 : r % 4) : r);
    }
    const int padding = static_cast<int>(random() % 20);
    Planes fast(width, height, padding), plain(width, height, padding);
    Video_ToYuv420(frame.data(), width, height, fast.view());
    referenceToYuv420(frame.data(), width, height, plain.view());
    ASSERT_EQ(fast.luma, plain.luma);
    ASSERT_EQ(fast.blue, plain.blue);
    ASSERT_EQ(fast.red, plain.red);
  }
}

// BT.601 in studio range, in real numbers.
struct Yuv {
  double y, cb, cr;
};
Yuv bt601(double red, double green, double blue) {
  const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
  return {16 + 219 * luma / 255, 128 + 224 * (blue - luma) / (1.772 * 255),
          128 + 224 * (red - luma) / (1.402 * 255)};
}

TEST(VideoToYuv420, IsBt601InStudioRangeRoundedToTheNearest) {
  // Solid 2x2 frames: black, white, the primaries and their mixes (a swap
  // of red and blue shows at once), then random colours.
  std::vector<std::array<int, 3>> colours = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},
                                             {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                             {0, 255, 255}, {255, 0, 255},   {128, 128, 128}};
  std::mt19937 random(601);
  for (int i = 0; i < 2000; ++i)
    colours.push_back({static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                       static_cast<int>(random() % 256)});
  for (const auto& [red, green, blue] : colours) {
    SCOPED_TRACE(std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue));
    std::vector<unsigned char> frame;
    for (int i = 0; i < 4; ++i)
      frame.insert(frame.end(), {static_cast<unsigned char>(blue), static_cast<unsigned char>(green),
                                 static_cast<unsigned char>(red), 255});
    Planes planes(2, 2, 0);
    Video_ToYuv420(frame.data(), 2, 2, planes.view());
    const Yuv exact = bt601(red, green, blue);
    // Half a level from the exact value, and a little for the weights'
    // own rounding to whole numbers.
    for (unsigned char luma : {planes.luma[0], planes.luma[1], planes.luma[2], planes.luma[3]})
      EXPECT_NEAR(luma, exact.y, 0.55);
    EXPECT_NEAR(planes.blue[0], exact.cb, 0.55);
    EXPECT_NEAR(planes.red[0], exact.cr, 0.55);
  }
  // The ends of the ranges exactly.
  Planes planes(2, 2, 0);
  const std::vector<unsigned char> white(16, 255);
  Video_ToYuv420(white.data(), 2, 2, planes.view());
  EXPECT_EQ(planes.luma[0], 235);
  EXPECT_EQ(planes.blue[0], 128);
  EXPECT_EQ(planes.red[0], 128);
  const std::vector<unsigned char> blue = {255, 0, 0, 255, 255, 0, 0, 255,
                                           255, 0, 0, 255, 255, 0, 0, 255};
  Video_ToYuv420(blue.data(), 2, 2, planes.view());
  EXPECT_EQ(planes.blue[0], 240);
}

}  // namespace
