// Reading whatever stands at a file's name: regular files whole, anything
// else refused at once with its reason, a failed read never taken for the
// end of the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "geometry/echo_text.h"
#include "geometry/file_text.h"
#include "geometry/read_file.h"

namespace {

class ReadFile : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    char pattern[] = "/tmp/chamber-read-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
    return dir_ + name;
  }
};

TEST_F(ReadFile, EachKindOfEntryGivesItsBytesOrItsReason) {
  const std::string text(200000, 'x');  // more than one read's worth
  write("file", text);
  ASSERT_EQ(mkdir((dir_ + "dir").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir_ + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file", (dir_ + "link").c_str()), 0);
  ASSERT_EQ(symlink("dir", (dir_ + "link-to-dir").c_str()), 0);
  // A named pipe with a writer that never writes: reading it would wait for ever.
  ASSERT_EQ(mkfifo((dir_ + "held-fifo").c_str(), 0600), 0);
  const int writer = open((dir_ + "held-fifo").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  const struct {
    std::string path;
    int error;  // 0: read whole
    const char* reason;
  } cases[] = {
      {dir_ + "file", 0, ""},
      {dir_ + "link", 0, ""},
      {dir_ + "missing", ENOENT, "No such file or directory"},
      {dir_ + "dir", EISDIR, "Is a directory"},
      {dir_ + "link-to-dir", EISDIR, "Is a directory"},
      {dir_ + "fifo", kErrorNamedPipe, "Is a named pipe"},
      {dir_ + "held-fifo", kErrorNamedPipe, "Is a named pipe"},
      {"/dev/zero", kErrorDevice, "Is a device"},  // would never end
      {"/dev/urandom", kErrorDevice, "Is a device"},
      // A regular file whose first read fails.
      {"/proc/self/mem", EIO, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    std::string bytes = "old";
    errno = 0;
    const bool ok = ReadFileBytes(c.path, &bytes);
    const int error = errno;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "never waits";
    EXPECT_EQ(ok, c.error == 0);
    if (c.error == 0) {
      EXPECT_EQ(bytes, text);
      continue;
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(FileErrorText(error), c.reason);
    EXPECT_EQ(IsNotRegularFileError(error), c.error != ENOENT && c.error != EIO);
    // The OBJ and MTL reader refuses the same, with the same reason.
    FileText fileText;
    errno = 0;
    EXPECT_FALSE(ReadWholeFile(c.path, fileText));
    EXPECT_EQ(errno, c.error);
  }
  close(writer);
}

// /dev/null stands for an empty file where one must be named.
TEST_F(ReadFile, TheNullDeviceReadsAsAnEmptyFile) {
  std::string bytes = "old";
  EXPECT_TRUE(ReadFileBytes("/dev/null", &bytes));
  EXPECT_EQ(bytes, "");
}

TEST_F(ReadFile, ALimitStopsTheReadingWithoutLosingWhatWasRead) {
  const std::string path = write("big", std::string(100000, 'y'));
  std::string bytes;
  EXPECT_TRUE(ReadFileBytes(path, &bytes, 100000));
  EXPECT_EQ(bytes.size(), 100000u);
  errno = 0;
  EXPECT_FALSE(ReadFileBytes(path, &bytes, 99999));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(bytes.size(), 99999u);
}

// A large file is mapped, not copied, and another process may cut it short
// while it is read: the lost pages must read as zeros (never SIGBUS), and the
// text must say it was cut so that the reader reads the file again. A file
// that grows is read as it was when opened, its padding still zeros.
TEST_F(ReadFile, AMappedFileCutShortReadsAsZerosAndSaysSo) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string original(kSmallestFileToMap + 3 * page + 1234, ' ');
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('a' + i % 26);
  const struct {
    const char* what;
    off_t cut;      // the file's new size, or -1 to append to it instead
    bool cutShort;  // what the text must say
  } cases[] = {
      {"cut to nothing", 0, true},
      {"cut inside a page", static_cast<off_t>(3 * page + 100), true},
      {"cut at a page's start", static_cast<off_t>(8 * page), true},
      // The last, partial page was copied when the file was opened.
      {"cut inside the last page", static_cast<off_t>(original.size() - 10), false},
      {"grown", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = write("big", original);
    FileText text;
    ASSERT_TRUE(ReadWholeFile(path, text));
    ASSERT_GE(text.data.get_deleter().mapped.slot, 0) << "the file is mapped";
    if (c.cut >= 0) {
      ASSERT_EQ(truncate(path.c_str(), c.cut), 0);
    } else {
      std::ofstream(path, std::ios::binary | std::ios::app) << std::string(2 * page, 'z');
    }
    // Every byte read, the padding included.
    const std::string read(text.begin(), text.end() + kTextPadding);
    EXPECT_EQ(text.CutShort(), c.cutShort);
    ASSERT_EQ(text.size, original.size());
    if (c.cutShort) {
      const size_t kept = static_cast<size_t>(c.cut);
      EXPECT_EQ(read.compare(0, kept, original, 0, kept), 0) << "the bytes before the cut";
      // Then zeros, up to the last page (copied whole when opened).
      const size_t from = (kept + page - 1) / page * page, to = original.size() / page * page;
      EXPECT_EQ(read.substr(from, to - from), std::string(to - from, '\0')) << "then zeros";
    } else {
      EXPECT_EQ(read, original + std::string(kTextPadding, '\0'));
    }
  }
  // With mapping refused the file is read as before: never cut short.
  const std::string path = write("big", original);
  FileText copy;
  ASSERT_TRUE(ReadWholeFile(path, copy, false));
  EXPECT_LT(copy.data.get_deleter().mapped.slot, 0);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), original);
  EXPECT_FALSE(copy.CutShort());
}

// The handler for the mapped texts leaves every other bus error to the
// handling there was before it: a mapping of the program's own that loses
// its pages still ends it.
TEST_F(ReadFile, ABusErrorOutsideTheTextsStillEndsTheProgram) {
  const std::string path = write("big", std::string(kSmallestFileToMap + 1, 'x'));
  FileText text;  // installs the handler
  ASSERT_TRUE(ReadWholeFile(path, text));
  ASSERT_GE(text.data.get_deleter().mapped.slot, 0);
  const std::string other = write("other", std::string(1 << 16, 'y'));
  EXPECT_EXIT(
      {
        const int fd = open(other.c_str(), O_RDWR);
        auto* bytes = static_cast<volatile char*>(mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0));
        if (fd < 0 || bytes == MAP_FAILED || ftruncate(fd, 0) != 0) _exit(3);
        std::printf("%d", bytes[1 << 15]);
        _exit(0);
      },
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's handler was there first: it reports the fault.
      ::testing::ExitedWithCode(1), "AddressSanitizer: BUS");
#else
      ::testing::KilledBySignal(SIGBUS), "");
#endif
}

TEST_F(ReadFile, AStreamTellsAFailedReadFromTheEnd) {
  {
    FileInput input(OpenFileToRead(write("lines", "a\nb")));
    std::istream in(&input);
    std::string line, all;
    while (std::getline(in, line)) all += line + "|";
    EXPECT_EQ(all, "a|b|");
    EXPECT_EQ(input.error(), 0);
  }
  const int fd = OpenFileToRead("/proc/self/mem");
  ASSERT_GE(fd, 0);
  FileInput input(fd);
  std::istream in(&input);
  std::string line;
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_EQ(input.error(), EIO);
}

TEST(EchoText, ShowsControlsEscapedAndCutsLongText) {
  const std::string longWord(1 << 20, 'w');
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain words", "plain words"},
      {"", ""},
      {"tab\there", "tab\\there"},
      {"line\r\nend", "line\\r\\nend"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"a\\b", "a\\b"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // well-formed UTF-8 stays
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},               // a C1 control (CSI) does not
      {"bad \xff\xfe \xc3", "bad \\xff\\xfe \\xc3"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {std::string(kEchoLength, 'x'), std::string(kEchoLength, 'x')},
      {longWord, std::string(kEchoLength, 'w') + "..."},
      // Cut between characters, never inside one or inside an escape.
      {std::string(kEchoLength - 1, 'x') + "\xc3\xa9" + "y", std::string(kEchoLength - 1, 'x') + "\xc3\xa9..."},
      {std::string(kEchoLength - 2, 'x') + "\x1b", std::string(kEchoLength - 2, 'x') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EchoText(c.text), c.shown);
  }
  EXPECT_EQ(EchoQuoted("it's"), "'it's'");
}

}  // namespace
