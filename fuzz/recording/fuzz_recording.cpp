// Feeds arbitrary bytes to chamber-fit's recording reader, as a file's
// reads hand them over: whole, and again in pieces whose sizes the input's
// first bytes choose. Both ways must give the same points or the same
// message; the points kept are finite, within a float's range (positions),
// increasing, and at or before the last step asked for.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "python/world.h"

namespace {

using fuzz_support::check;

// The points, or the message, of reading text in pieces of the sizes
// given (cycled; 0 stands for 1).
std::string read(const std::string& text, const std::string& sizes, std::uint32_t body,
                 std::uint64_t lastStep, chamber_python::RecordedPoints* points) {
  chamber_python::RecordingReader reader("fuzz.csv", body, lastStep);
  try {
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
      std::size_t size = sizes.empty() ? text.size() : static_cast<unsigned char>(sizes[k % sizes.size()]);
      if (size == 0) size = 1;
      if (size > text.size() - at) size = text.size() - at;
      reader.Feed(text.data() + at, size);
      at += size;
    }
    *points = reader.Finish();
  } catch (const chamber_python::WorldError& error) {
    check(error.kind == chamber_python::WorldError::kValue);
    const std::string message = error.what();
    check(message.compare(0, 8, "fuzz.csv") == 0 && message.find('\n') == std::string::npos);
    return message;
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t body = data[0] % 3;
  const std::uint64_t lastStep = data[1] < 128 ? UINT64_MAX : data[1];
  const std::size_t sizeCount = data[2] % 8;
  if (size < 3 + sizeCount) return 0;
  const std::string sizes(reinterpret_cast<const char*>(data) + 3, sizeCount);
  const std::string text(reinterpret_cast<const char*>(data) + 3 + sizeCount,
                         size - 3 - sizeCount);

  chamber_python::RecordedPoints whole, pieces;
  const std::string wholeMessage = read(text, "", body, lastStep, &whole);
  const std::string piecesMessage = read(text, sizes, body, lastStep, &pieces);
  check(wholeMessage == piecesMessage);
  if (!wholeMessage.empty()) return 0;
  check(whole.steps == pieces.steps && whole.positions == pieces.positions);
  check(whole.positions.size() == whole.steps.size() * 3);
  check(whole.steps.size() <= whole.points);
  for (std::size_t i = 0; i < whole.steps.size(); ++i) {
    check(std::isfinite(whole.steps[i]) && whole.steps[i] >= 0);
    check(std::ceil(whole.steps[i]) <= static_cast<double>(lastStep));
    check(i == 0 || whole.steps[i] > whole.steps[i - 1]);
  }
  for (double v : whole.positions) check(std::fabs(v) <= static_cast<double>(FLT_MAX));
  return 0;
}
