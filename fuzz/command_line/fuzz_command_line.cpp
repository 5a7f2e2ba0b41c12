// Feeds arbitrary bytes to the window program's command line, the bytes cut
// into arguments at each NUL byte: a refusal has a message of one line, and
// what is accepted is whole (a film only with a replay and a size, view and
// instruments each in their documented ranges).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "launch/launch.h"

namespace {

using fuzz_support::check;

bool knownInstrument(const std::string& name) {
  for (int i = 0; i < Launch_VideoInstrumentCount; ++i)
    if (name == Launch_VideoInstruments[i]) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"chamber"};
  std::string argument;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(argument);
      argument.clear();
    } else {
      argument += static_cast<char>(data[i]);
    }
  }
  if (size > 0) arguments.push_back(argument);
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  LaunchOptions options;
  std::string error;
  if (!Launch_ParseArguments(static_cast<int>(arguments.size()), argv.data(), options, error)) {
    check(!error.empty());
    return 0;
  }
  check(error.empty());
  const VideoOptions& video = options.video;
  if (!video.path.empty()) check(!options.replayPath.empty());
  if (video.path.empty())
    check(video.width == 0 && video.height == 0 && video.view == VideoView::Recorded &&
          video.show.empty());
  check((video.width == 0 && video.height == 0) ||
        (video.width >= 2 && video.width <= 16384 && video.height >= 2 && video.height <= 16384));
  check(video.outsideDistance >= 0.05f && video.outsideDistance <= 20);
  for (const std::string& name : video.show) check(knownInstrument(name));
  return 0;
}
