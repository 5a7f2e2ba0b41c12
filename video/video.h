// Writing films: frames drawn by the program, encoded with FFmpeg's
// libraries as H.264 in an MP4 container (yuv420p, which every common
// player plays) or, for a name ending in ".gif", as an animated GIF.
//
// A film is written under a temporary name beside its final one
// ("NAME.PID.tmp", like the program's other saves) and renamed into place
// only once it is complete: a failure (a full disk, a directory that cannot
// be written, an encoder missing) leaves nothing under the final name.
#pragma once

#include <cstdint>
#include <string>

// Frames a second of a film: one frame per physics step of 16 ms.
constexpr int kVideoFramesPerSecondTimesTwo = 125;

// A GIF keeps every second step: its frame delays are whole hundredths of
// a second, and players show shorter delays than 2 hundredths slowed down.
constexpr int kGifStepsPerFrame = 2;

struct VideoEncoding;  // FFmpeg's state, inside video/

struct VideoFile {
  std::string path;       // the final name
  std::string temporary;  // where it is written until it is complete
  int width = 0, height = 0;    // of the frames given
  bool gif = false;
  std::uint64_t framesGiven = 0;    // frames passed to VideoFile_Add
  std::uint64_t framesWritten = 0;  // frames in the film (a GIF's are fewer)
  VideoEncoding* encoding = nullptr;
};

// True when path names a GIF (ends in ".gif", any case).
bool Video_IsGif(const std::string& path);

// The frames a film holds once given frames have been passed to
// VideoFile_Add: all of them, or a GIF's every kGifStepsPerFrame-th from
// the first. A film's progress and its last line count these.
std::uint64_t Video_FramesKept(bool gif, std::uint64_t given);

// The largest frame FFmpeg's encoders take: 8 bytes a pixel of a frame with
// a margin of 128 pixels each way must stay below 2^31 bytes, that is
// (W + 128) x (H + 128) <= 268435455 for the film's even sides. The largest
// films are 16384x16128 and 16254x16254; 16384x16384 is refused.
constexpr long long kVideoMaxPaddedPixels = 268435455;
// Whether a film of width x height frames can be made: each side from 2 to
// 16384, and the frame within kVideoMaxPaddedPixels.
constexpr bool Video_SizeFits(int width, int height) {
  return width >= 2 && height >= 2 && width <= 16384 && height <= 16384 &&
         static_cast<long long>((width & ~1) + 128) * ((height & ~1) + 128) <= kVideoMaxPaddedPixels;
}
// The rule in words, for messages.
constexpr const char* kVideoSizeRule =
    "each side from 2 to 16384 pixels and (W+128)*(H+128) at most 268435455, the encoder's "
    "largest frame: 16384x16128 or 16254x16254";

// Whether a film may be written to path: nothing is there, or a regular file
// it replaces. A symbolic link, a named pipe, a device, a socket or a
// directory is never replaced (nor written through): false, with why saying
// which ("Is a symbolic link").
bool Video_Replaceable(const std::string& path, std::string* why);

// Starts a film of width x height frames (Video_SizeFits; odd sides lose
// their last column or row, as H.264's colour planes need even ones). False with a one-line reason in error (nothing left on disk).
bool VideoFile_Open(VideoFile& file, const std::string& path, int width, int height,
                    std::string* error);
// The next frame: width x height pixels of 4 bytes (blue, green, red,
// alpha: OpenGL's GL_BGRA), rows from the bottom up as OpenGL reads them.
// False with error set: the film is then abandoned (its temporary file
// removed).
bool VideoFile_Add(VideoFile& file, const unsigned char* bgraBottomUp, std::string* error);
// Ends the film and renames it into place. False with error set, and
// nothing left under either name.
bool VideoFile_Finish(VideoFile& file, std::string* error);
// Gives the film up: its temporary file is removed. Safe on a closed film.
void VideoFile_Abandon(VideoFile& file);

// A film's three planes of yuv420p: luma at the frame's size, the blue and
// red colour differences at half of it each way.
struct VideoPlanes {
  unsigned char* luma;
  unsigned char* blue;
  unsigned char* red;
  int lumaStride, colourStride;  // bytes from a row to the next
};

// The colours of a frame as VideoFile_Add takes it (width x height pixels,
// blue, green, red, alpha, rows bottom up) in the film's planes: BT.601 in
// studio range (luma 16 to 235, colour differences 16 to 240, rounded half
// up), each colour difference from a 2x2 block's four pixels. The film
// keeps the even part of each side: an odd width's last column and an odd
// height's bottom row are left out.
void Video_ToYuv420(const unsigned char* bgraBottomUp, int width, int height,
                    const VideoPlanes& planes);
