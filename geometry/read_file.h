// Opening and reading the files the programs are given, whatever stands at
// their names: a directory, a named pipe, a device or a socket in place of a
// file is refused at once with a reason, never waited on (opening a named
// pipe without a writer, or reading one, would block for ever), and a read
// that fails midway is an error, never a shorter file.
//
// Failures are told the system's way, through errno, so that callers keep
// one path for every reason; FileErrorText turns a code into the words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>

// errno codes of files that are not regular files. A directory is EISDIR,
// the system's own; the others have no code of the system's, so they get
// these, above every errno value.
constexpr int kErrorNamedPipe = 0x10000;
constexpr int kErrorDevice = 0x10001;
constexpr int kErrorSocket = 0x10002;

// Whether code says the file is not a regular file (a directory included).
bool IsNotRegularFileError(int code);

// The words for an errno code: strerror's, and for the codes above "Is a
// named pipe", "Is a device", "Is a socket".
std::string FileErrorText(int code);

// Opens path for reading without waiting on it. Only a regular file (after
// following symbolic links) is opened, and /dev/null, the empty file; the descriptor reads normally, with
// blocking reads. -1 with errno set when it cannot be opened or is not a
// regular file.
int OpenFileToRead(const std::string& path);

// Appends everything left to read from fd to bytes, reading until the end.
// False with errno set when a read fails, or EFBIG when bytes would grow
// beyond maxBytes (bytes then holds what was read).
bool ReadRest(int fd, std::string* bytes, std::size_t maxBytes = SIZE_MAX);

// Reads the file at path whole into bytes (replacing what was there). False
// with errno set when it cannot be opened or read, or EFBIG beyond maxBytes.
bool ReadFileBytes(const std::string& path, std::string* bytes, std::size_t maxBytes = SIZE_MAX);

// Reads a file opened with OpenFileToRead for a std::istream, and closes it.
// A failed read ends the input as the end of the file would; error() then
// tells the two apart.
class FileInput : public std::streambuf {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  // The errno of the read that failed; 0 while none has.
  int error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};
