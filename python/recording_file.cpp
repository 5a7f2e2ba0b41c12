// A fit's recording read as untrusted input, line by line as its bytes come:
// chamber-sim's CSV (rows of every body at whole steps) or a t,x,y,z track
// (seconds from the start, any rate). Numbers are decimal text only, as
// chamber-sim writes them: no blanks, no hexadecimal, no digit separators,
// no other scripts' digits, no inf or nan.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fast_float/fast_float.h>

#include <unistd.h>

#include "geometry/echo_text.h"
#include "geometry/read_file.h"
#include "python/world.h"

namespace chamber_python {
namespace {

// Bytes read from the file at a time.
constexpr std::size_t kChunkBytes = 1 << 20;
// The longest line (bytes): a row of chamber-sim's lists the rooms the body
// reached into, a few thousand at the very most.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// The last step a session runs (chamber-sim's largest --steps).
constexpr std::uint64_t kLastStep = 1000000000;
// A time within this many steps of a whole step is that step (t = 0.032 s
// is step 2, not 2.0000000000000004).
constexpr double kWholeStep = 1e-9;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal text: an optional sign, digits with an optional point, an
// optional exponent, nothing else.
bool isDecimal(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int digits = 0;
  for (; p < end && isDigit(*p); ++p) ++digits;
  if (p < end && *p == '.')
    for (++p; p < end && isDigit(*p); ++p) ++digits;
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponent = 0;
    for (; p < end && isDigit(*p); ++p) ++exponent;
    if (exponent == 0) return false;
  }
  return p == end;
}

std::string cellText(const char* begin, const char* end) { return std::string(begin, end); }

}  // namespace

RecordingReader::RecordingReader(std::string name, std::uint32_t body, std::uint64_t lastStep)
    : name_(std::move(name)), body_(body), lastStep_(lastStep) {}

void RecordingReader::fail(const std::string& why) const {
  throw WorldError(WorldError::kValue, name_ + ":" + std::to_string(line_) + ": " + why);
}

double RecordingReader::number(const Cell& cell, const char* column) const {
  // Only for a message: built when one is needed.
  const auto shown = [&] {
    return std::string(column) + " " + EchoQuoted(cellText(cell.begin, cell.end));
  };
  if (!isDecimal(cell.begin, cell.end)) {
    // What strtod would take but chamber-sim never writes ("inf", "nan"),
    // told as not finite; anything else as no number at all.
    const std::string text = cellText(cell.begin, cell.end);
    char* stop = nullptr;
    const double loose = text.empty() ? 0 : std::strtod(text.c_str(), &stop);
    fail(shown() + (!text.empty() && *stop == '\0' && !std::isfinite(loose)
                      ? " is not a finite number"
                      : " is not a number"));
  }
  // fast_float reads no '+'. Correctly rounded, as strtod; beyond the
  // doubles' range strtod itself says what it is (infinite, or 0).
  const char* begin = *cell.begin == '+' ? cell.begin + 1 : cell.begin;
  double value = 0;
  if (fast_float::from_chars(begin, cell.end, value).ec != std::errc())
    value = std::strtod(cellText(cell.begin, cell.end).c_str(), nullptr);
  if (!std::isfinite(value)) fail(shown() + " is not a finite number");
  return value;
}

std::uint64_t RecordingReader::whole(const Cell& cell) const {
  const char* p = cell.begin;
  if (p < cell.end && *p == '-' && p + 1 < cell.end) {
    bool digits = true;
    for (const char* q = p + 1; q < cell.end; ++q) digits = digits && isDigit(*q);
    if (digits) fail("step and body must be 0 or more");
  }
  if (p == cell.end || cell.end - p > 12) fail("step and body must be whole numbers");
  std::uint64_t value = 0;
  for (; p < cell.end; ++p) {
    if (!isDigit(*p)) fail("step and body must be whole numbers");
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  return value;
}

void RecordingReader::header(const std::vector<Cell>& cells) {
  if (cells[0].end - cells[0].begin >= 3 && std::memcmp(cells[0].begin, "\xEF\xBB\xBF", 3) == 0)
    fail("a byte-order mark before the header (save the file as UTF-8 without one)");
  columnCount_ = cells.size();
  const char* const names[] = {"t", "step", "body", "x", "y", "z", "qw", "qx", "qy", "qz"};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string name = cellText(cells[i].begin, cells[i].end);
    for (int k = 0; k < 10; ++k) {
      if (name != names[k]) continue;
      if (column_[k] >= 0)
        fail("column " + EchoQuoted(name) + " is named twice (columns " +
             std::to_string(column_[k] + 1) + " and " + std::to_string(i + 1) + ")");
      column_[k] = static_cast<int>(i);
    }
  }
  const bool rows = column_[1] >= 0 && column_[2] >= 0;
  const bool xyz = column_[3] >= 0 && column_[4] >= 0 && column_[5] >= 0;
  if (!xyz || !(rows || column_[0] >= 0)) {
    std::string shown;
    for (const Cell& cell : cells) shown += (shown.empty() ? "" : ",") + cellText(cell.begin, cell.end);
    fail("the header needs the columns step,body,x,y,z (chamber-sim's CSV) or t,x,y,z "
         "(a track), not " + EchoQuoted(shown));
  }
  points_.track = !rows;
  int quaternion = 0;
  for (int k = 6; k < 10; ++k) quaternion += column_[k] >= 0;
  if (quaternion != 0 && quaternion != 4)
    fail("the header has some of the columns qw,qx,qy,qz (an orientation), not all four");
  points_.hasOrientation = quaternion == 4;
}

void RecordingReader::row(const std::vector<Cell>& cells) {
  if (cells.size() != columnCount_)
    fail(std::to_string(cells.size()) + " columns where the header names " +
         std::to_string(columnCount_));
  double step = 0;
  if (points_.track) {
    const Cell& t = cells[static_cast<std::size_t>(column_[0])];
    const double seconds = number(t, "t");
    if (seconds < 0) fail("t " + EchoQuoted(cellText(t.begin, t.end)) + " is before the start");
    step = seconds / kStepSeconds;
    if (!(step <= static_cast<double>(kLastStep)))
      fail("t " + EchoQuoted(cellText(t.begin, t.end)) +
           " is beyond the last step a session runs (1000000000 steps of 0.016 s)");
    if (std::fabs(step - std::round(step)) < kWholeStep) step = std::round(step);
  } else {
    const std::uint64_t body = whole(cells[static_cast<std::size_t>(column_[2])]);
    const std::uint64_t whole_step = whole(cells[static_cast<std::size_t>(column_[1])]);
    if (whole_step > kLastStep)
      fail("step " + std::to_string(whole_step) +
           " is beyond the last step a session runs (1000000000)");
    if (body != body_) return;
    step = static_cast<double>(whole_step);
  }
  // x, y, z, and qw, qx, qy, qz with an orientation.
  static const char* const kColumns[] = {"x", "y", "z", "qw", "qx", "qy", "qz"};
  double position[7];
  for (int axis = 0; axis < (points_.hasOrientation ? 7 : 3); ++axis) {
    const std::string name = kColumns[axis];
    const Cell& cell = cells[static_cast<std::size_t>(column_[3 + axis])];
    position[axis] = number(cell, name.c_str());
    if (std::fabs(position[axis]) > static_cast<double>(FLT_MAX))
      fail(name + " " + EchoQuoted(cellText(cell.begin, cell.end)) +
           " is beyond the float range of chamber-sim's numbers");
  }
  if (points_.points > 0 && !(step > points_.lastStep))
    fail(std::string(points_.track ? "t" : "step") + " does not increase (line " +
         std::to_string(lastLine_) + " has a later or equal one)");
  points_.lastStep = step;
  lastLine_ = line_;
  ++points_.points;
  // A point between two steps needs the step above it.
  if (std::ceil(step) > static_cast<double>(lastStep_)) return;
  points_.steps.push_back(step);
  points_.positions.insert(points_.positions.end(), position, position + 3);
  if (points_.hasOrientation)
    points_.orientations.insert(points_.orientations.end(), position + 3, position + 7);
}

void RecordingReader::tooLong() const {
  fail("a line longer than " + std::to_string(kMaxLineBytes) + " bytes");
}

void RecordingReader::lineDone(const char* begin, const char* end) {
  ++line_;
  // Told line by line, in order, so that the first fault decides the
  // message however the reads split the file (a line too long is told
  // before its end is read).
  if (static_cast<std::size_t>(end - begin) > kMaxLineBytes) tooLong();
  if (std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)) != nullptr)
    throw WorldError(WorldError::kValue, name_ + ": not CSV text (it holds NUL bytes)");
  if (end > begin && end[-1] == '\r') --end;
  bool blank = true;
  for (const char* p = begin; p < end && blank; ++p) blank = *p == ' ' || *p == '\t';
  if (blank) return;
  cells_.clear();
  const char* cell = begin;
  for (const char* p = begin;; ++p) {
    if (p == end || *p == ',') {
      cells_.push_back({cell, p});
      if (p == end) break;
      cell = p + 1;
    }
  }
  if (!haveHeader_) {
    header(cells_);
    haveHeader_ = true;
  } else {
    row(cells_);
  }
}

void RecordingReader::Feed(const char* data, std::size_t size) {
  const char* end = data + size;
  const char* p = data;
  if (!pending_.empty()) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', size));
    pending_.append(p, newline ? newline : end);
    if (pending_.size() > kMaxLineBytes) {
      ++line_;
      tooLong();
    }
    if (!newline) return;
    lineDone(pending_.data(), pending_.data() + pending_.size());
    pending_.clear();
    p = newline + 1;
  }
  while (p < end) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!newline) {
      if (static_cast<std::size_t>(end - p) > kMaxLineBytes) {
        ++line_;
        tooLong();
      }
      pending_.assign(p, end);
      return;
    }
    lineDone(p, newline);
    p = newline + 1;
  }
}

RecordedPoints RecordingReader::Finish() {
  if (!pending_.empty()) {
    lineDone(pending_.data(), pending_.data() + pending_.size());
    pending_.clear();
  }
  if (!haveHeader_) throw WorldError(WorldError::kValue, name_ + ": empty");
  if (points_.points == 0)
    throw WorldError(WorldError::kValue,
                     name_ + (points_.track ? ": no points after the header"
                                            : ": no rows of body " + std::to_string(body_)));
  return std::move(points_);
}

RecordedPoints ReadRecordingFile(const std::string& path, std::uint32_t body,
                                 std::uint64_t lastStep) {
  // Opened without waiting: a named pipe in the file's place is refused.
  const int fd = OpenFileToRead(path);
  if (fd < 0) {
    const int reason = errno;
    throw FileError(std::string(IsNotRegularFileError(reason) ? "cannot read" : "cannot open") +
                        " recording '" + path + "'",
                    reason, path);
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  RecordingReader reader(path, body, lastStep);
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError("cannot read recording '" + path + "'", errno, path);
    if (got == 0) break;
    reader.Feed(buffer.data(), static_cast<std::size_t>(got));
  }
  return reader.Finish();
}

}  // namespace chamber_python
