// A large regular file mapped into memory for reading, instead of copied:
// the page cache's pages are read in place, so no fresh memory has to be
// zeroed and filled with a copy of the text (about a quarter of a large
// model's load).
//
// A mapped file can be cut short by another process while it is read; the
// pages past its new end would then raise SIGBUS. A handler for SIGBUS,
// installed with the first mapping, puts zero pages in the place of the
// lost ones from the fault on and marks the text as cut short, so the reader
// sees zero bytes, runs to the end of the text unharmed, and reads the file
// again. Faults anywhere else go on to whatever handled SIGBUS before.
#pragma once

#include <cstddef>

// Files smaller than this are read with read(): mapping them costs more
// than the copy.
constexpr std::size_t kSmallestFileToMap = std::size_t{1} << 20;

struct MappedText {
  char* bytes = nullptr;  // the file's size bytes, then zero padding
  std::size_t length = 0;  // of the whole mapping, padding included
  int slot = -1;           // the guard watching it, or -1
};

// Maps the first size bytes of the regular file fd for reading, followed by
// at least padding zero bytes, and guards them against the file being cut
// short. False (nothing mapped) when the system cannot map the file or no
// guard is free; the caller then reads the file instead. fd may be closed
// once this returns.
bool MapText(int fd, std::size_t size, std::size_t padding, MappedText& text);

// Whether the file was cut short while mapped: the bytes from the first
// page found missing on read as zeros, and the text is not the file's.
bool MappedTextCutShort(const MappedText& text);

// Stops guarding the text and unmaps it.
void UnmapText(const MappedText& text);
