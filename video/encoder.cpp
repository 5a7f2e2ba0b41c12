// The film's encoding with libavcodec and libavformat; a GIF's palette from
// libswscale.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "geometry/read_file.h"
#include "video/video.h"

struct VideoEncoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool fileOpen = false;  // format->pb open on the temporary file
  int64_t frameDuration = 1;  // in the codec's time base
};

namespace {

std::string avError(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return what + ": " + text;
}

void release(VideoEncoding*& encoding) {
  if (!encoding) return;
  if (encoding->fileOpen) avio_closep(&encoding->format->pb);
  avformat_free_context(encoding->format);
  avcodec_free_context(&encoding->codec);
  sws_freeContext(encoding->scale);
  av_frame_free(&encoding->frame);
  av_packet_free(&encoding->packet);
  delete encoding;
  encoding = nullptr;
}

// Every packet the encoder has ready goes into the file.
int drain(VideoEncoding& e) {
  for (;;) {
    int result = avcodec_receive_packet(e.codec, e.packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return result;
    // Every frame lasts one frame's time; without it the container would
    // give the last frame none, and players would drop it.
    if (e.packet->duration == 0) e.packet->duration = e.frameDuration;
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    result = av_interleaved_write_frame(e.format, e.packet);
    if (result < 0) return result;
  }
}

// libswscale's conversion of a GIF's frames to its palette of 8 bits.
bool openPalette(VideoEncoding& e) {
  e.scale = sws_alloc_context();
  if (!e.scale) return false;
  av_opt_set_int(e.scale, "srcw", e.codec->width, 0);
  av_opt_set_int(e.scale, "srch", e.codec->height, 0);
  av_opt_set_int(e.scale, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(e.scale, "dstw", e.codec->width, 0);
  av_opt_set_int(e.scale, "dsth", e.codec->height, 0);
  av_opt_set_int(e.scale, "dst_format", e.codec->pix_fmt, 0);
  av_opt_set_int(e.scale, "sws_flags", SWS_BICUBIC, 0);
  av_opt_set(e.scale, "sws_dither", "none", 0);
  return sws_init_context(e.scale, nullptr, nullptr) >= 0;
}

bool fail(VideoFile& file, std::string* error, const std::string& why) {
  *error = why;
  VideoFile_Abandon(file);
  return false;
}

}  // namespace

bool Video_IsGif(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".gif") == 0;
}

std::uint64_t Video_FramesKept(bool gif, std::uint64_t given) {
  return gif ? (given + kGifStepsPerFrame - 1) / kGifStepsPerFrame : given;
}

bool Video_Replaceable(const std::string& path, std::string* why) {
  struct stat entry;
  // Nothing there, or nothing that can be looked at: the write itself says
  // what is wrong.
  if (lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode)) return true;
  if (S_ISLNK(entry.st_mode))
    *why = "Is a symbolic link";
  else if (S_ISDIR(entry.st_mode))
    *why = FileErrorText(EISDIR);
  else if (S_ISFIFO(entry.st_mode))
    *why = FileErrorText(kErrorNamedPipe);
  else if (S_ISSOCK(entry.st_mode))
    *why = FileErrorText(kErrorSocket);
  else
    *why = FileErrorText(kErrorDevice);
  return false;
}

bool VideoFile_Open(VideoFile& file, const std::string& path, int width, int height,
                    std::string* error) {
  VideoFile_Abandon(file);
  file = VideoFile();
  // Failures come back as one line each; the libraries' own chatter (the
  // encoder's settings and statistics) would only bury them.
  av_log_set_level(AV_LOG_QUIET);
  if (!Video_SizeFits(width, height)) {
    *error = std::string("a film's size must have ") + kVideoSizeRule;
    return false;
  }
  file.path = path;
  file.temporary = path + "." + std::to_string(getpid()) + ".tmp";
  file.width = width;
  file.height = height;
  file.gif = Video_IsGif(path);
  file.encoding = new VideoEncoding();
  VideoEncoding& e = *file.encoding;

  const char* formatName = file.gif ? "gif" : "mp4";
  int result = avformat_alloc_output_context2(&e.format, nullptr, formatName, nullptr);
  if (result < 0) return fail(file, error, avError("no " + std::string(formatName) + " writer", result));
  const AVCodec* codec = file.gif ? avcodec_find_encoder(AV_CODEC_ID_GIF)
                                  : avcodec_find_encoder_by_name("libx264");
  if (!codec) return fail(file, error, file.gif ? "no GIF encoder in FFmpeg's libraries"
                                                : "no H.264 encoder (libx264) in FFmpeg's libraries");
  e.stream = avformat_new_stream(e.format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (!e.stream || !e.codec || !e.frame || !e.packet) return fail(file, error, "out of memory");

  // H.264's colour planes are half the size each way: even sides.
  e.codec->width = width & ~1;
  e.codec->height = height & ~1;
  if (file.gif) {
    // Hundredths of a second, the unit of a GIF's frame delays.
    e.codec->time_base = AVRational{1, 100};
    e.codec->pix_fmt = AV_PIX_FMT_RGB8;
    e.frameDuration = (kGifStepsPerFrame * 200 + kVideoFramesPerSecondTimesTwo / 2) /
                      kVideoFramesPerSecondTimesTwo;
  } else {
    e.codec->time_base = AVRational{2, kVideoFramesPerSecondTimesTwo};
    e.codec->framerate = AVRational{kVideoFramesPerSecondTimesTwo, 2};
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // Said in the file, as Video_ToYuv420 converts: without it players
    // guess, and many take films 720 rows high or more for BT.709.
    e.codec->colorspace = AVCOL_SPC_SMPTE170M;
    e.codec->color_range = AVCOL_RANGE_MPEG;
    // One core, near-lossless quality (the films show thin lines and small
    // text), and the fastest preset: F10 encodes in the window's own frame,
    // and a replay film should be made faster than it plays (BENCHMARKS.md:
    // "veryfast" was not, at 1024x768, for files a third the size).
    av_opt_set(e.codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(e.codec->priv_data, "crf", "18", 0);
    e.codec->thread_count = 1;
  }
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  result = avcodec_open2(e.codec, codec, nullptr);
  if (result < 0) return fail(file, error, avError("cannot start the encoder", result));
  result = avcodec_parameters_from_context(e.stream->codecpar, e.codec);
  if (result < 0) return fail(file, error, avError("cannot start the encoder", result));
  e.stream->time_base = e.codec->time_base;

  e.frame->format = e.codec->pix_fmt;
  e.frame->width = e.codec->width;
  e.frame->height = e.codec->height;
  result = av_frame_get_buffer(e.frame, 0);
  if (result < 0) return fail(file, error, avError("out of memory", result));
  // An MP4's colours are converted by Video_ToYuv420. A GIF's palette
  // comes from libswscale, at the same size; its colours are not dithered:
  // flat areas stay flat, which its compression needs (dithered, a film is
  // several times larger).
  if (file.gif && !openPalette(e)) return fail(file, error, "cannot convert the frames' colours");

  // The temporary file is made here, new: a link or any other file put at
  // its name beforehand is removed (never written through) and the file is
  // made only where nothing is, so that the muxer's opens by name below
  // reach this regular file.
  unlink(file.temporary.c_str());
  const int made = open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666);
  if (made < 0) {
    const std::string why = "cannot write " + file.path + ": " + std::strerror(errno);
    return fail(file, error, why);
  }
  close(made);
  // The muxer opens the file again by its name to move the index first.
  e.format->url = av_strdup(file.temporary.c_str());
  result = avio_open(&e.format->pb, file.temporary.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) {
    const std::string why = avError("cannot write " + file.path, result);
    return fail(file, error, why);
  }
  e.fileOpen = true;
  AVDictionary* options = nullptr;
  // The index first, so that a player can start before the whole file is in.
  if (!file.gif) av_dict_set(&options, "movflags", "+faststart", 0);
  result = avformat_write_header(e.format, &options);
  av_dict_free(&options);
  if (result < 0) return fail(file, error, avError("cannot write " + file.path, result));
  return true;
}

bool VideoFile_Add(VideoFile& file, const unsigned char* bgraBottomUp, std::string* error) {
  if (!file.encoding) {
    *error = "the film is not open";
    return false;
  }
  VideoEncoding& e = *file.encoding;
  const std::uint64_t given = file.framesGiven++;
  if (Video_FramesKept(file.gif, given + 1) == Video_FramesKept(file.gif, given)) return true;
  int result = av_frame_make_writable(e.frame);
  if (result < 0) return fail(file, error, avError("out of memory", result));
  if (file.gif) {
    // The rows come bottom first: start at the top row and step backwards.
    const int stride = file.width * 4;
    const uint8_t* top = bgraBottomUp + static_cast<std::size_t>(stride) * (file.height - 1);
    const uint8_t* source[1] = {top};
    const int sourceStride[1] = {-stride};
    sws_scale(e.scale, source, sourceStride, 0, e.codec->height, e.frame->data, e.frame->linesize);
  } else {
    Video_ToYuv420(bgraBottomUp, file.width, file.height,
                   VideoPlanes{e.frame->data[0], e.frame->data[1], e.frame->data[2],
                               e.frame->linesize[0], e.frame->linesize[1]});
  }
  if (file.gif) {
    // Each frame stands for kGifStepsPerFrame steps of 1.6 hundredths.
    e.frame->pts = static_cast<int64_t>(
        (file.framesWritten * kGifStepsPerFrame * 200 + kVideoFramesPerSecondTimesTwo / 2) /
        kVideoFramesPerSecondTimesTwo);
  } else {
    e.frame->pts = static_cast<int64_t>(file.framesWritten);
  }
  result = avcodec_send_frame(e.codec, e.frame);
  if (result >= 0) result = drain(e);
  if (result < 0) return fail(file, error, avError("cannot write " + file.path, result));
  file.framesWritten += 1;
  return true;
}

bool VideoFile_Finish(VideoFile& file, std::string* error) {
  if (!file.encoding) {
    *error = "the film is not open";
    return false;
  }
  VideoEncoding& e = *file.encoding;
  const std::string writing = "cannot write " + file.path;
  int result = avcodec_send_frame(e.codec, nullptr);
  if (result >= 0) result = drain(e);
  if (result >= 0) result = av_write_trailer(e.format);
  if (result < 0) return fail(file, error, avError(writing, result));
  // Closing flushes the last bytes: a full disk may only show here.
  e.fileOpen = false;
  result = avio_closep(&e.format->pb);
  if (result < 0) return fail(file, error, avError(writing, result));
  release(file.encoding);
  // What stands at the film's name may have changed while it was made.
  std::string why;
  if (!Video_Replaceable(file.path, &why)) {
    *error = "cannot rename " + file.temporary + " to " + file.path + ": " + why;
    unlink(file.temporary.c_str());
    return false;
  }
  if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
    *error = "cannot rename " + file.temporary + " to " + file.path + ": " + std::strerror(errno);
    unlink(file.temporary.c_str());
    return false;
  }
  return true;
}

void VideoFile_Abandon(VideoFile& file) {
  if (!file.encoding) return;
  release(file.encoding);
  unlink(file.temporary.c_str());
}
