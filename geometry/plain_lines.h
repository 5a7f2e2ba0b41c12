// The loader's fast path: the "v", "vn" and "f" lines that make up nearly
// all of a large OBJ file, in their common forms (plain decimal numbers,
// single spaces, corners "v", "v/t", "v//n" and "v/t/n" in plain digits),
// read in one sweep up to and including their line feed. Each reader returns
// where the next line starts, or nullptr to leave the line to the general
// reading, which then reads it from its start (nothing is stored here).
//
// The text must end in FileText's zero padding: the readers look at the
// byte after a number, a corner or a keyword without checking first whether
// the text has ended, and a zero byte continues no number, corner or line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry/file_text.h"
#include "geometry/number_text.h"
#include "geometry/vector.h"

// One corner of a face, resolved against the lists as they stand.
struct Corner {
  int32_t vertex;  // 0-based; -1 when the corner names no vertex
  int32_t normal;  // 0-based into the normals read so far; -1 for none
};

// Where the line that has reached p ends: the position after its line feed
// (or the end of the text) if p is at the end of the line, else nullptr.
// Lines that must be cut are left to the general reading.
inline const char* PlainLineEnd(const char* p, const char* textEnd, const char* line) {
  if (static_cast<size_t>(p - line) > kMaxLineLength) return nullptr;
  if (p == textEnd) return p;
  if (*p == '\n') return p + 1;
  if (*p == '\r' && p[1] == '\n') return p + 2;  // p[1] is at worst the padding
  return nullptr;
}

// The value of eight decimal digits, one a byte, the first in the lowest
// byte (eight bytes of text as a little-endian load, less '0' each): three
// multiplications instead of eight dependent steps.
inline uint32_t EightDigitsValue(uint64_t digits) {
  constexpr uint64_t kMask = 0x000000FF000000FFull;
  constexpr uint64_t kHundredAndMillion = 100 + (1000000ull << 32);
  constexpr uint64_t kOneAndTenThousand = 1 + (10000ull << 32);
  digits = digits * 10 + (digits >> 8);  // pairs of digits, in every other byte
  return static_cast<uint32_t>(
      (((digits & kMask) * kHundredAndMillion) + (((digits >> 16) & kMask) * kOneAndTenThousand)) >> 32);
}

// Plain digits at p, read up to the first non-digit; nullptr if there are
// none, or more than 9 (where atoi's int could overflow).
//
// Face indices run from one digit to six or more within a file, so a loop
// per digit mispredicts its end on most of them: the first eight bytes are
// looked at in one go instead (the text's padding makes them readable).
inline const char* ReadPlainDigits(const char* p, uint32_t& value) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const uint64_t digits = word - 0x3030303030303030ull;
  // The high bit of each byte that is no digit, exact up to the first such
  // byte (a byte below '0' borrows in the subtraction, one above '9'
  // reaches 0x80 in the addition); the carries and borrows that byte makes
  // reach only the bytes after it, which are not used.
  const uint64_t others = (digits | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
  if (others == 0) {
    // Eight digits or more: rare, digit by digit.
    const char* const first = p;
    uint32_t v = 0;  // wraps past 9 digits, which are refused
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) v = v * 10 + d;
    if (p - first > 9) return nullptr;
    value = v;
    return p;
  }
  const int count = __builtin_ctzll(others) / 8;
  if (count == 0) return nullptr;
  // The digits to the top of the word: the zero bytes before them read as
  // leading zeros, and the bytes after them are shifted out.
  value = EightDigitsValue(digits << (8 * (8 - count)));
  return p + count;
}

// A usual digit count, with what ReadUsualDigits looks for.
struct UsualCount {
  int digits = 1;
  uint64_t end = 0x8000;  // the high bit of byte `digits`: the first non-digit
  int shift = 56;         // 8 * (8 - digits): the digits to the top of the word

  void set(int count) {
    digits = count;
    end = uint64_t{0x80} << (8 * count);
    shift = 8 * (8 - count);
  }
};

// ReadPlainDigits, first trying usual.digits digits (1 to 7), the count of
// the index before in the same place of a corner: neighbouring faces name
// neighbouring vertices, whose indices have as many digits. When that is
// the count, the position after the digits is known before their bytes are
// looked at, and a face's corners do not each wait for the one before.
// Otherwise the count found becomes the usual one. The same value and stop
// as ReadPlainDigits for every text.
inline const char* ReadUsualDigits(const char* p, uint32_t& value, UsualCount& usual) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const uint64_t digits = word - 0x3030303030303030ull;
  const uint64_t others = (digits | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
  // The first byte that is no digit, as its high bit alone: `usual.digits`
  // digits and then that byte.
  if ((others & (0 - others)) == usual.end) {
    value = EightDigitsValue(digits << usual.shift);
    return p + usual.digits;
  }
  const char* const stop = ReadPlainDigits(p, value);
  const long count = stop ? stop - p : 0;
  if (count >= 1 && count <= 7) usual.set(static_cast<int>(count));
  return stop;
}

// The usual digit counts of the three indices of a corner (see
// ReadUsualDigits), kept from face to face.
struct UsualDigits {
  UsualCount vertex, texture, normal;
};

// ReadPlainFloat for a text followed by kTextPadding bytes, with six digits
// after the point (printf's "%f", what most exporters write) read in one
// eight-byte look. Any other count goes digit by digit as before: a count
// taken from the bytes themselves would make the position of each number
// wait for the bytes of the one before, where the loop's end is predicted.
// The same value and stop as ReadPlainFloat for every text (the same
// m / 10^k).
inline const char* ReadPaddedFloat(const char* begin, const char* end, float& value) {
  const char* p = begin;
  const bool negative = *p == '-';
  p += negative;
  uint64_t mantissa = 0;  // wraps harmlessly past 19 digits, which are refused
  const char* const digits = p;
  for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) mantissa = mantissa * 10 + d;
  const char* const point = p;
  int64_t fraction = 0;
  if (*p == '.') {
    ++p;
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t bytes = word - 0x3030303030303030ull;
    // The high bit of each byte that is no digit (see ReadPlainDigits):
    // six digits, then such a byte.
    const uint64_t others = (bytes | (word + 0x4646464646464646ull)) & 0x8080808080808080ull;
    if ((others & 0x00FFFFFFFFFFFFFFull) == 0x0080000000000000ull) {
      mantissa = mantissa * 1000000 + EightDigitsValue(bytes << 16);
      p += 6;
      fraction = 6;
    } else {
      const char* const first = p;
      for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) mantissa = mantissa * 10 + d;
      fraction = p - first;
    }
  }
  return FinishPlainFloat(begin, end, p, (point - digits) + fraction, fraction, mantissa, negative,
                          value);
}

// A corner in one of the usual forms with v > 0, at p: sets v and n (0 for
// no normal) and returns where the corner stopped; nullptr for any other
// form. usual is updated as the indices are read.
inline const char* ReadPlainCorner(const char* p, uint32_t& v, uint32_t& n, UsualDigits& usual) {
  p = ReadUsualDigits(p, v, usual.vertex);
  if (!p || v == 0) return nullptr;
  n = 0;
  if (*p != '/') return p;                                     // "v"
  ++p;
  if (*p == '/') return ReadUsualDigits(p + 1, n, usual.normal);  // "v//n"
  uint32_t t;
  p = ReadUsualDigits(p, t, usual.texture);
  if (!p || *p != '/') return p;                               // "v/t", or no plain form
  return ReadUsualDigits(p + 1, n, usual.normal);              // "v/t/n"
}

// "f" and three or four plain corners. Sets the corners read and their
// count.
inline const char* ReadPlainFaceLine(const char* line, const char* textEnd, size_t normalCount, Corner c[4],
                                     int& corners, UsualDigits& usual) {
  const char* p = line + 2;
  corners = 0;
  for (;;) {
    uint32_t v, n;
    p = ReadPlainCorner(p, v, n, usual);
    if (!p) return nullptr;
    c[corners].vertex = static_cast<int32_t>(v - 1);
    c[corners].normal = n != 0 && n <= normalCount ? static_cast<int32_t>(n - 1) : -1;  // 1-based
    ++corners;
    if (*p != ' ') break;
    if (corners == 4) return nullptr;  // more tokens: the general reading
    ++p;
  }
  return corners >= 3 ? PlainLineEnd(p, textEnd, line) : nullptr;
}

// "v" or "vn" and three plain numbers starting at `numbers`.
inline const char* ReadPlainVectorLine(const char* line, const char* textEnd, const char* numbers, vec3f& value) {
  const char* p = ReadPaddedFloat(numbers, textEnd, value.x);
  if (!p || *p != ' ') return nullptr;
  p = ReadPaddedFloat(p + 1, textEnd, value.y);
  if (!p || *p != ' ') return nullptr;
  p = ReadPaddedFloat(p + 1, textEnd, value.z);
  return p ? PlainLineEnd(p, textEnd, line) : nullptr;
}
