#include "geometry/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool IsNotRegularFileError(int code) {
  return code == EISDIR || code == kErrorNamedPipe || code == kErrorDevice || code == kErrorSocket;
}

std::string FileErrorText(int code) {
  switch (code) {
    case kErrorNamedPipe: return "Is a named pipe";
    case kErrorDevice: return "Is a device";
    case kErrorSocket: return "Is a socket";
    default: return std::strerror(code);
  }
}

namespace {

// The code for a file of this type that is not a regular file.
int notRegularCode(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kErrorNamedPipe;
  if (S_ISSOCK(mode)) return kErrorSocket;
  return kErrorDevice;  // character and block devices
}

// /dev/null: the empty file, given where a file must be named and none is
// wanted ("--ctr /dev/null"). It never waits and never ends a read late.
bool isNullDevice(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

}  // namespace

int OpenFileToRead(const std::string& path) {
  // O_NONBLOCK: opening a named pipe does not wait for a writer, nor a
  // device for its medium. O_NOCTTY: a terminal never becomes ours.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  int code = 0;
  if (fstat(fd, &status) != 0)
    code = errno;
  else if (!S_ISREG(status.st_mode) && !isNullDevice(status))
    code = notRegularCode(status.st_mode);
  else {
    // Back to ordinary reads, as a regular file reads the same either way.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) code = errno;
  }
  if (code == 0) return fd;
  close(fd);
  errno = code;
  return -1;
}

bool ReadRest(int fd, std::string* bytes, std::size_t maxBytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    const std::size_t n = static_cast<std::size_t>(got);
    const std::size_t room = maxBytes > bytes->size() ? maxBytes - bytes->size() : 0;
    if (n > room) {
      bytes->append(buffer, room);
      errno = EFBIG;
      return false;
    }
    bytes->append(buffer, n);
  }
}

bool ReadFileBytes(const std::string& path, std::string* bytes, std::size_t maxBytes) {
  bytes->clear();
  const int fd = OpenFileToRead(path);
  if (fd < 0) return false;
  // A regular file's size is only a hint: it may change while it is read.
  struct stat status;
  if (fstat(fd, &status) == 0 && status.st_size > 0 &&
      static_cast<std::uint64_t>(status.st_size) < maxBytes)
    bytes->reserve(static_cast<std::size_t>(status.st_size) + 1);
  const bool ok = ReadRest(fd, bytes, maxBytes);
  const int reason = errno;
  close(fd);
  if (!ok) errno = reason;
  return ok;
}

FileInput::~FileInput() {
  if (fd_ >= 0) close(fd_);
}

FileInput::int_type FileInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0 || error_ != 0) return traits_type::eof();
  for (;;) {
    const ssize_t got = read(fd_, buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }
}
