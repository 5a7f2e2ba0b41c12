// A text file read whole into memory, and the lines in it as the OBJ and MTL
// readers see them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "geometry/mapped_text.h"

// Zero bytes kept after the text: a reader may look this far past a number
// or a line without checking for the end of the text first, and finds a
// byte that is neither a digit nor a blank nor a line feed.
constexpr std::size_t kTextPadding = 16;

// Releases a FileText's bytes: mapped (see mapped_text.h) or from malloc.
struct FileTextFree {
  MappedText mapped;
  void operator()(char* bytes) const;
};

struct FileText {
  using Free = FileTextFree;
  // The bytes of the file followed by kTextPadding zero bytes; owned.
  std::unique_ptr<char, Free> data;
  std::size_t size = 0;  // without the padding

  const char* begin() const { return data.get(); }
  const char* end() const { return data.get() + size; }
  // Whether the file was mapped and cut short by another process since:
  // the text then holds zeros from some point on and must be read again,
  // with mayMap false.
  bool CutShort() const { return MappedTextCutShort(data.get_deleter().mapped); }
};

// Reads the file at path whole and closes it. False, with errno set, when it
// cannot be opened or is not a regular file (see OpenFileToRead), or when a
// read fails: a file is never taken for a shorter one. A large regular file
// is mapped instead when mayMap allows: its text is then the page cache's,
// read in place, and may be cut short while it is read (see CutShort).
bool ReadWholeFile(const std::string& path, FileText& text, bool mayMap = true);

// The longest line kept, as by a 1024-byte line buffer with its terminator.
constexpr std::size_t kMaxLineLength = 1023;

// Walks the lines of a text. A line ends at a line feed, which is dropped
// together with a carriage return right before it; a last line without a
// line feed counts too. A line longer than kMaxLineLength is given cut to
// that length and is the last one: nothing after it is read.
struct LineCursor {
  const char* at;
  const char* end;
  bool stopped = false;

  LineCursor(const char* begin, const char* end_) : at(begin), end(end_) {}

  bool next(const char*& lineBegin, const char*& lineEnd);
};

inline bool LineCursor::next(const char*& lineBegin, const char*& lineEnd) {
  if (stopped || at >= end) return false;
  const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  lineBegin = at;
  lineEnd = lf ? lf : end;
  if (lf && lineEnd > lineBegin && lineEnd[-1] == '\r') --lineEnd;
  at = lf ? lf + 1 : end;
  if (static_cast<std::size_t>(lineEnd - lineBegin) > kMaxLineLength) {
    lineEnd = lineBegin + kMaxLineLength;
    stopped = true;
  }
  return true;
}
