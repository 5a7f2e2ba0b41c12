// Films as players see them: decoded back with FFmpeg, each has the frames
// it was given, at its size and rate, in colours close to the drawn ones;
// and a film that cannot be written leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "video/video.h"

namespace {

std::string directory() {
  static const std::string dir = [] {
    std::string d = ::testing::TempDir() + "films_" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

bool exists(const std::string& path) {
  struct stat entry;
  return lstat(path.c_str(), &entry) == 0;
}

// Files in the test's directory.
std::vector<std::string> listing() {
  std::vector<std::string> names;
  const std::string command = "ls -A " + directory();
  FILE* ls = popen(command.c_str(), "r");
  char line[512];
  while (ls && fgets(line, sizeof line, ls)) {
    std::string name = line;
    names.push_back(name.substr(0, name.size() - 1));
  }
  if (ls) pclose(ls);
  return names;
}

// A frame that changes with its number, in blue, green, red, alpha bytes
// and rows bottom up as OpenGL gives them: smooth colour gradients like a lit scene's, and a grey bar that moves
// 3 pixels a frame with sharp edges (in brightness only: yuv420p keeps
// colour at half the resolution, and a drawn frame's sharp edges are mostly
// text and lines in grey and white).
std::vector<unsigned char> drawnFrame(int width, int height, int number) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool bar = (x + 3 * number) % width < width / 6;
      p[2] = static_cast<unsigned char>(bar ? 230 : 40 + 180 * x / width);   // red
      p[1] = static_cast<unsigned char>(bar ? 230 : 30 + 160 * y / height);  // green
      p[0] = static_cast<unsigned char>(bar ? 230 : 90 + 60 * (x + y) / (width + height));
      p[3] = 255;
    }
  return rgba;
}

struct Decoded {
  std::string codec, pixelFormat;
  int width = 0, height = 0;
  AVRational rate{0, 1};
  AVColorSpace colourSpace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  std::vector<std::vector<unsigned char>> frames;  // RGB24, rows top down
};

Decoded decode(const std::string& path) {
  Decoded out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) {
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    avcodec_open2(context, codec, nullptr);
    out.codec = codec->name;
    const char* pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    out.pixelFormat = pixelFormat ? pixelFormat : "";
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.rate = stream->avg_frame_rate;
    out.colourSpace = stream->codecpar->color_space;
    out.range = stream->codecpar->color_range;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    auto take = [&] {
      while (avcodec_receive_frame(context, frame) == 0) {
        scale = sws_getCachedContext(scale, frame->width, frame->height,
                                     static_cast<AVPixelFormat>(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
        std::vector<unsigned char> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
        uint8_t* planes[1] = {rgb.data()};
        const int strides[1] = {frame->width * 3};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        out.frames.push_back(std::move(rgb));
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index) {
        avcodec_send_packet(context, packet);
        take();
      }
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  avformat_close_input(&format);
  return out;
}

// PSNR in dB of a decoded frame (RGB24, top down) against the drawn one
// (BGRA, bottom up), over the decoded frame's size.
double psnr(const std::vector<unsigned char>& decoded, int width, int height,
            const std::vector<unsigned char>& drawn, int drawnWidth, int drawnHeight) {
  double squares = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double a = decoded[(static_cast<std::size_t>(y) * width + x) * 3 + c];
        const double b =
            drawn[(static_cast<std::size_t>(drawnHeight - 1 - y) * drawnWidth + x) * 4 + 2 - c];
        squares += (a - b) * (a - b);
      }
  const double mse = squares / (3.0 * width * height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(VideoFile, AnMp4HasEveryFrameAtItsSizeAndRateInCloseColours) {
  const struct {
    int width, height;  // drawn
    int filmWidth, filmHeight;
  } sizes[] = {{96, 64, 96, 64}, {97, 63, 96, 62}};  // odd sides lose a column or row
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    const std::string path = directory() + "/film.mp4";
    VideoFile film;
    std::string error;
    ASSERT_TRUE(VideoFile_Open(film, path, size.width, size.height, &error)) << error;
    EXPECT_FALSE(exists(path));  // only the temporary until it is complete
    const int frames = 37;
    for (int i = 0; i < frames; ++i)
      ASSERT_TRUE(VideoFile_Add(film, drawnFrame(size.width, size.height, i).data(), &error))
          << error;
    ASSERT_TRUE(VideoFile_Finish(film, &error)) << error;
    EXPECT_EQ(listing(), std::vector<std::string>{"film.mp4"});

    const Decoded decoded = decode(path);
    EXPECT_EQ(decoded.codec, "h264");
    EXPECT_EQ(decoded.pixelFormat, "yuv420p");
    // The colours' matrix and range said, so that no player guesses them.
    EXPECT_EQ(decoded.colourSpace, AVCOL_SPC_SMPTE170M);
    EXPECT_EQ(decoded.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(decoded.width, size.filmWidth);
    EXPECT_EQ(decoded.height, size.filmHeight);
    EXPECT_EQ(decoded.rate.num * 2, decoded.rate.den * 125) << decoded.rate.num << "/" << decoded.rate.den;
    ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(frames));
    for (int i : {0, 1, 18, 36}) {
      SCOPED_TRACE(i);
      const double db = psnr(decoded.frames[i], size.filmWidth, size.filmHeight,
                             drawnFrame(size.width, size.height, i), size.width, size.height);
      EXPECT_GT(db, 35.0);
      // And it is that frame, not a neighbour.
      const int other = i == 0 ? 5 : i - 5 < 0 ? 0 : i - 5;
      EXPECT_GT(db, psnr(decoded.frames[i], size.filmWidth, size.filmHeight,
                         drawnFrame(size.width, size.height, other), size.width, size.height));
    }
    std::remove(path.c_str());
  }
}

TEST(VideoFile, AGifKeepsEverySecondStep) {
  const std::string path = directory() + "/tour.GIF";
  VideoFile film;
  std::string error;
  ASSERT_TRUE(VideoFile_Open(film, path, 64, 48, &error)) << error;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(VideoFile_Add(film, drawnFrame(64, 48, i).data(), &error)) << error;
    // The count a film's progress line gives for the frames so far is what
    // the film holds, so that "N of M frames" ends at the "(M frames" saved.
    EXPECT_EQ(Video_FramesKept(true, film.framesGiven), film.framesWritten) << i;
  }
  ASSERT_TRUE(VideoFile_Finish(film, &error)) << error;
  EXPECT_EQ(film.framesWritten, 5u);
  const Decoded decoded = decode(path);
  EXPECT_EQ(decoded.codec, "gif");
  EXPECT_EQ(decoded.width, 64);
  EXPECT_EQ(decoded.frames.size(), 5u);
  std::remove(path.c_str());
}

TEST(VideoFile, AFilmThatCannotBeWrittenLeavesNothing) {
  // A directory that does not exist: one line naming the film.
  const std::string missing = directory() + "/no-such-dir/film.mp4";
  VideoFile film;
  std::string error;
  EXPECT_FALSE(VideoFile_Open(film, missing, 64, 48, &error));
  EXPECT_EQ(error.rfind("cannot write " + missing + ": ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // Sizes no film can have.
  for (int side : {0, 1, 16385}) {
    EXPECT_FALSE(VideoFile_Open(film, directory() + "/x.mp4", side, 48, &error));
    EXPECT_FALSE(VideoFile_Open(film, directory() + "/x.mp4", 64, side, &error));
  }
  // Given up half way: the temporary goes, no final file appears.
  ASSERT_TRUE(VideoFile_Open(film, directory() + "/half.mp4", 64, 48, &error)) << error;
  ASSERT_TRUE(VideoFile_Add(film, drawnFrame(64, 48, 0).data(), &error));
  EXPECT_TRUE(exists(film.temporary));
  VideoFile_Abandon(film);
  VideoFile_Abandon(film);  // twice is harmless
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// The largest frame a film may have is the encoder's own: the sizes each side of
// the limit are taken, or refused, by the encoders themselves as by
// Video_SizeFits, which --video-size checks before anything is drawn.
TEST(VideoFile, TheLargestSizeIsTheEncodersOwn) {
  const struct {
    int width, height;
    bool fits;
  } cases[] = {
      {16384, 16128, true},  {16384, 16129, true},  {16384, 16130, false},
      {16254, 16254, true},  {16255, 16255, true},  {16256, 16256, false},
      {16384, 16384, false}, {16384, 2, true},      {2, 16384, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(Video_SizeFits(c.width, c.height), c.fits);
    for (const char* name : {"/large.mp4", "/large.gif"}) {
      VideoFile film;
      std::string error;
      EXPECT_EQ(VideoFile_Open(film, directory() + name, c.width, c.height, &error), c.fits)
          << name << ": " << error;
      VideoFile_Abandon(film);
    }
  }
  EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Nothing is written through a link or over a special file at the film's
// name: one that appears there while the film is made is left as it is,
// and so is a link put at the temporary file's name beforehand.
TEST(VideoFile, ALinkOrPipeAtTheNameIsNeverReplacedNorWrittenThrough) {
  const std::string target = directory() + "/target";
  const std::string path = directory() + "/film.mp4";
  struct Standing {
    const char* what;
    std::function<void()> make;
    const char* why;
  } standing[] = {
      {"link", [&] { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }, "Is a symbolic link"},
      {"pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "Is a named pipe"},
  };
  for (const Standing& s : standing) {
    SCOPED_TRACE(s.what);
    std::FILE* file = std::fopen(target.c_str(), "w");
    std::fputs("keep", file);
    std::fclose(file);
    std::string why;
    EXPECT_TRUE(Video_Replaceable(path, &why));
    VideoFile film;
    std::string error;
    ASSERT_TRUE(VideoFile_Open(film, path, 64, 48, &error)) << error;
    ASSERT_TRUE(VideoFile_Add(film, drawnFrame(64, 48, 0).data(), &error));
    s.make();
    EXPECT_FALSE(Video_Replaceable(path, &why));
    EXPECT_EQ(why, s.why);
    EXPECT_FALSE(VideoFile_Finish(film, &error));
    EXPECT_EQ(error, "cannot rename " + film.temporary + " to " + path + ": " + s.why);
    struct stat entry;
    ASSERT_EQ(lstat(path.c_str(), &entry), 0);
    EXPECT_FALSE(S_ISREG(entry.st_mode));
    ASSERT_EQ(stat(target.c_str(), &entry), 0);
    EXPECT_EQ(entry.st_size, 4);  // "keep"
    EXPECT_EQ(listing(), (std::vector<std::string>{"film.mp4", "target"}));
    std::remove(path.c_str());
  }
  // A link at the temporary file's name is removed, not written through.
  VideoFile film;
  std::string error;
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  ASSERT_EQ(symlink(target.c_str(), temporary.c_str()), 0);
  ASSERT_TRUE(VideoFile_Open(film, path, 64, 48, &error)) << error;
  ASSERT_TRUE(VideoFile_Add(film, drawnFrame(64, 48, 0).data(), &error));
  ASSERT_TRUE(VideoFile_Finish(film, &error)) << error;
  struct stat entry;
  ASSERT_EQ(stat(target.c_str(), &entry), 0);
  EXPECT_EQ(entry.st_size, 4);  // "keep"
  EXPECT_EQ(listing(), (std::vector<std::string>{"film.mp4", "target"}));
  std::remove(path.c_str());
  std::remove(target.c_str());
}

TEST(VideoFile, ARenameThatFailsLeavesNeitherFile) {
  // The final name is taken by a directory: the film is written whole, then
  // cannot take its name.
  const std::string path = directory() + "/taken.mp4";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  VideoFile film;
  std::string error;
  ASSERT_TRUE(VideoFile_Open(film, path, 64, 48, &error)) << error;
  ASSERT_TRUE(VideoFile_Add(film, drawnFrame(64, 48, 0).data(), &error));
  EXPECT_FALSE(VideoFile_Finish(film, &error));
  EXPECT_EQ(error.rfind("cannot rename ", 0), 0u) << error;
  EXPECT_EQ(listing(), std::vector<std::string>{"taken.mp4"});
  rmdir(path.c_str());
}

}  // namespace
