// A film frame's colour conversion to yuv420p, side by side: libswscale's
// general path (bicubic, as the films used it) and Video_ToYuv420, at the
// two sizes of the film benchmark.
#include <benchmark/benchmark.h>

#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "video/video.h"

namespace {

// A frame like a drawn one: smooth shades, with a bright bar.
std::vector<unsigned char> frame(int width, int height) {
  std::vector<unsigned char> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool bar = x % 97 < 12;
      p[0] = static_cast<unsigned char>(bar ? 230 : 90 + 60 * (x + y) / (width + height));
      p[1] = static_cast<unsigned char>(bar ? 230 : 30 + 160 * y / height);
      p[2] = static_cast<unsigned char>(bar ? 230 : 40 + 180 * x / width);
      p[3] = 255;
    }
  return bgra;
}

struct Planes {
  uint8_t* data[4] = {};
  int strides[4] = {};
  Planes(int width, int height) { av_image_alloc(data, strides, width, height, AV_PIX_FMT_YUV420P, 32); }
  ~Planes() { av_freep(&data[0]); }
};

void BM_Swscale(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> bgra = frame(width, height);
  Planes planes(width, height);
  SwsContext* scale = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                     AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  // Rows bottom up, as OpenGL gives them: from the top row backwards.
  const uint8_t* top[1] = {bgra.data() + static_cast<std::size_t>(width) * 4 * (height - 1)};
  const int stride[1] = {-width * 4};
  for (auto _ : state) {
    sws_scale(scale, top, stride, 0, height, planes.data, planes.strides);
    benchmark::DoNotOptimize(planes.data[0][0]);
  }
  sws_freeContext(scale);
}

void BM_ToYuv420(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<unsigned char> bgra = frame(width, height);
  Planes planes(width, height);
  const VideoPlanes view{planes.data[0], planes.data[1], planes.data[2], planes.strides[0],
                         planes.strides[1]};
  for (auto _ : state) {
    Video_ToYuv420(bgra.data(), width, height, view);
    benchmark::DoNotOptimize(planes.data[0][0]);
  }
}

}  // namespace

BENCHMARK(BM_Swscale)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToYuv420)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
