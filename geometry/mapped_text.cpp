#include "geometry/mapped_text.h"

#if defined(__linux__)

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

// Texts mapped at once, over all threads: a model and its library each take
// one while they are read. Beyond that, files are read instead.
constexpr int kGuards = 64;

// The file's part of each mapping, [begin, end); both 0 for a free guard.
// Plain atomics, so the handler may read them whatever it interrupted.
std::atomic<uintptr_t> g_begin[kGuards];
std::atomic<uintptr_t> g_end[kGuards];
std::atomic<bool> g_taken[kGuards];
std::atomic<bool> g_cutShort[kGuards];

struct sigaction g_previous;  // SIGBUS's handling before ours

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Puts zero pages in place of the guarded file pages from the one at
// address on; false when address is in no guarded text.
bool ReplaceLostPages(uintptr_t address) {
  for (int i = 0; i < kGuards; ++i) {
    const uintptr_t begin = g_begin[i].load(std::memory_order_acquire);
    const uintptr_t end = g_end[i].load(std::memory_order_acquire);
    if (address < begin || address >= end) continue;
    const uintptr_t page = address & ~(PageSize() - 1);
    // mmap is a plain system call, safe here in practice though POSIX does
    // not list it. The rest of the file part goes at once: a cut file has
    // lost every page after the first one missing.
    if (mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) ==
        MAP_FAILED)
      return false;
    g_cutShort[i].store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const bool replaced = ReplaceLostPages(reinterpret_cast<uintptr_t>(info->si_addr));
  errno = savedErrno;
  if (replaced) return;  // the read is made again, on a zero page
  // Not ours: as before this handler.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
  } else {
    // The fault happens again on return and ends the process, as it would
    // have without this handler.
    ::signal(SIGBUS, SIG_DFL);
  }
}

// Installs the handler once; true while SIGBUS is still ours (a library
// may have taken it over since, and then no file is mapped).
bool BusErrorsHandled() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    if (sigaction(SIGBUS, nullptr, &g_previous) != 0) return;
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, nullptr) == 0;
  });
  if (!installed) return false;
  struct sigaction current;
  return sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
         current.sa_sigaction == OnBusError;
}

int TakeGuard() {
  for (int i = 0; i < kGuards; ++i) {
    bool expected = false;
    if (g_taken[i].compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

void FreeGuard(int slot) {
  g_begin[slot].store(0, std::memory_order_release);
  g_end[slot].store(0, std::memory_order_release);
  g_cutShort[slot].store(false);
  g_taken[slot].store(false, std::memory_order_release);
}

}  // namespace

bool MapText(int fd, std::size_t size, std::size_t padding, MappedText& text) {
  const uintptr_t page = PageSize();
  if (size == 0 || size > SIZE_MAX - padding - page || !BusErrorsHandled()) return false;
  const int slot = TakeGuard();
  if (slot < 0) return false;
  // Zeroed room for the whole text and its padding, then the file's whole
  // pages laid over its start.
  const std::size_t length = (size + padding + page - 1) / page * page;
  const std::size_t whole = size / page * page;
  void* room = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) {
    FreeGuard(slot);
    return false;
  }
  char* const bytes = static_cast<char*>(room);
  if (whole > 0 &&
      mmap(bytes, whole, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED) {
    munmap(room, length);
    FreeGuard(slot);
    return false;
  }
  g_cutShort[slot].store(false);
  g_end[slot].store(reinterpret_cast<uintptr_t>(bytes) + whole, std::memory_order_release);
  g_begin[slot].store(reinterpret_cast<uintptr_t>(bytes), std::memory_order_release);
  text = {bytes, length, slot};
  // The last, partial page is copied: in the page cache's page, the bytes
  // after the end are whatever is written there later, not the padding.
  std::size_t tail = 0;
  while (tail < size - whole) {
    const ssize_t got = pread(fd, bytes + whole + tail, size - whole - tail, static_cast<off_t>(whole + tail));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // cut short already, or failing: the caller reads it
      UnmapText(text);
      text = MappedText();
      return false;
    }
    tail += static_cast<std::size_t>(got);
  }
  mprotect(bytes + whole, length - whole, PROT_READ);
  return true;
}

bool MappedTextCutShort(const MappedText& text) {
  return text.slot >= 0 && g_cutShort[text.slot].load(std::memory_order_acquire);
}

void UnmapText(const MappedText& text) {
  if (text.slot < 0) return;
  // Unguarded first: the range may be mapped again by anyone at once.
  const int slot = text.slot;
  g_begin[slot].store(0, std::memory_order_release);
  g_end[slot].store(0, std::memory_order_release);
  munmap(text.bytes, text.length);
  FreeGuard(slot);
}

#else

bool MapText(int, std::size_t, std::size_t, MappedText&) { return false; }
bool MappedTextCutShort(const MappedText&) { return false; }
void UnmapText(const MappedText&) {}

#endif
