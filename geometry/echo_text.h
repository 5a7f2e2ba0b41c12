// Text from a file or a command line shown back in a message: never longer
// than a line of a terminal can hold, and never able to move the cursor,
// change colours or clear the screen of whoever reads the message.
#pragma once

#include <cstddef>
#include <string>

// The most characters of the text a message shows; longer text is cut and
// "..." follows.
constexpr std::size_t kEchoLength = 64;

// text with every control character shown escaped ("\t", "\r", "\n", "\\x1b"
// for ESC and the like, also DEL and the C1 controls), and every byte that is
// not part of well-formed UTF-8 as "\\xNN"; cut after kEchoLength characters
// (an escape counting as the characters it shows, a UTF-8 character as one)
// with "..." after it. A backslash stays as it is.
std::string EchoText(const std::string& text);

// EchoText in single quotes: 'text'.
std::string EchoQuoted(const std::string& text);
