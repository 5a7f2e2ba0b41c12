#include "geometry/echo_text.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there does not begin one (overlong forms, surrogates and values
// beyond U+10FFFF are not well-formed).
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string hexEscape(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

}  // namespace

std::string EchoText(const std::string& text) {
  std::string shown;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::string piece;
    std::size_t width = 1;
    std::size_t taken = 1;
    if (c == '\t') {
      piece = "\\t";
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      piece = hexEscape(c);
    } else if (c < 0x80) {
      piece = std::string(1, static_cast<char>(c));
    } else if (const std::size_t length = utf8Length(text, at)) {
      // U+0080 to U+009F are the C1 controls: a terminal may take them as
      // the start of an escape sequence.
      if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
        piece = hexEscape(0xC2) + hexEscape(static_cast<unsigned char>(text[at + 1]));
      } else {
        piece = text.substr(at, length);
        width = 1;
      }
      taken = length;
    } else {
      piece = hexEscape(c);
    }
    if (piece.size() > 1 && piece[0] == '\\') width = piece.size();
    if (characters + width > kEchoLength) return shown + "...";
    shown += piece;
    characters += width;
    at += taken;
  }
  return shown;
}

std::string EchoQuoted(const std::string& text) { return "'" + EchoText(text) + "'"; }
