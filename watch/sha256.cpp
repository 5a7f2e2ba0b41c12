// SHA-256 through OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "geometry/read_file.h"
#include "watch/file_watch.h"

namespace watch {
namespace {

// Deleter for the digest context, so it is freed on each of the early returns in fileSha256Hex as
// well as at the end.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  // A failed open leaves fd negative, which is then not closed.
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Each byte becomes two digits, high half first: 0xa5 gives "a5", so SHA-256's 32 bytes give 64
// characters.
std::string toHex(const unsigned char* digest, unsigned int length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return toHex(digest, length);
}

// Hashes the file in 64 KiB reads, so it is never held whole in memory; a failure to open, read or
// digest yields nothing.
std::optional<std::string> fileSha256Hex(const std::string& path) {
  // Opened without waiting: a named pipe in the file's place is no file.
  const Descriptor file{OpenFileToRead(path)};
  if (file.fd < 0) return std::nullopt;
  DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    // A read cut short by a signal is tried again rather than taken as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // End of file; an empty file gives the digest of no bytes.
    if (n == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  return toHex(digest, length);
}

}  // namespace watch
