// SPDX-License-Identifier: Apache-2.0
#include "support/open_counter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace {

// Defines open, openat and their 64-bit and fortified variants, so that calls in the process are
// noted here and then passed to the next definition. note() serves three independent observers: a
// count of read-only opens of one path, a fixed table of opens under one directory, and a signal
// raised once. Each is switched on by publishing a pointer to its path, after the data that goes
// with it is ready, and off by storing null. The state is shared by the process, so only one
// ReadOpenCounter and one OpenRecorder can be in use at a time.
std::atomic<const char*> watched_path{nullptr};
std::atomic<std::size_t> read_opens{0};

// The recorder's entries: claimed by an index, filled, then marked complete,
// so that note() takes no lock (it may run in a signal handler).
struct RecordedOpen {
  // Holds 255 characters and the terminator; a longer path is stored cut short and so no longer
  // equals the full one.
  std::array<char, 256> path{};
  int flags = 0;
  std::atomic<bool> complete{false};
};
constexpr std::size_t recorded_capacity = 64;
std::array<RecordedOpen, recorded_capacity> recorded;
// Keeps growing past the capacity, so readers must clamp it.
std::atomic<std::size_t> recorded_count{0};
std::atomic<const char*> recorded_dir{nullptr};

std::atomic<const char*> signal_path{nullptr};
std::atomic<int> signal_to_raise{0};

// Compares text only. With dir "/tmp/a", "/tmp/a/gpu" is inside; "/tmp/ab" is not, as its
// character after the prefix is 'b', nor is "/tmp/a" itself.
bool in_dir(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/';
}

// Called before the real open, so opens that fail or block are seen too; wait_for_open depends on
// this.
void note(const char* path, int flags) {
  if (path == nullptr) {
    return;
  }
  const char* const watched = watched_path.load(std::memory_order_acquire);
  // O_RDONLY is zero and cannot be tested as a bit, so the access mode is masked out first. Other
  // flags, such as O_CLOEXEC, do not matter.
  if (watched != nullptr && (flags & O_ACCMODE) == O_RDONLY && std::strcmp(path, watched) == 0) {
    read_opens.fetch_add(1, std::memory_order_relaxed);
  }
  const char* const dir = recorded_dir.load(std::memory_order_acquire);
  if (dir != nullptr && in_dir(path, dir)) {
    // The atomic increment gives each caller its own entry, so threads never fill the same one.
    const std::size_t index = recorded_count.fetch_add(1, std::memory_order_relaxed);
    if (index < recorded_capacity) {
      RecordedOpen& entry = recorded.at(index);
      // Copied by hand: nothing here may be unsafe in a signal handler.
      const std::string_view text(path);
      const std::size_t length = std::min(text.size(), entry.path.size() - 1);
      std::copy_n(text.begin(), length, entry.path.begin());
      entry.path.at(length) = '\0';
      entry.flags = flags;
      // Stored last with release, so a reader that sees the mark also sees the path and flags.
      entry.complete.store(true, std::memory_order_release);
    }
  }
  const char* signal_on = signal_path.load(std::memory_order_acquire);
  // The exchange disarms before raising, so only one open gets the signal, and a handler that
  // opens the same path does not raise it again.
  if (signal_on != nullptr && std::strcmp(path, signal_on) == 0 &&
      signal_path.compare_exchange_strong(signal_on, nullptr)) {
    (void)raise(signal_to_raise.load(std::memory_order_relaxed));
  }
}

// open's optional third argument, present when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
  // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared; a plain directory open
  // carries no mode, and reading an absent argument is undefined.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, unsigned int));
  }
  return 0;
}

// The definition that this executable's one hides: a sanitizer's interceptor
// where one is loaded, else the C library's.
template <typename Function>
Function next_definition(const char* name) {
  // RTLD_NEXT searches the objects loaded after this one, so the lookup does not find the wrapper
  // itself.
  return reinterpret_cast<Function>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
      dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using FortifiedOpenFunction = int (*)(const char*, int);
using FortifiedOpenAtFunction = int (*)(int, const char*, int);

}  // namespace

// The parameters carry the C library's own names, as its declarations do.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

int open(const char* __file, int __oflag, ...) {
  // Looked up on the first call, so the wrapper works even before this file's other statics are
  // set up.
  static const auto next = next_definition<OpenFunction>("open");
  va_list arguments;
  va_start(arguments, __oflag);
  const mode_t mode = mode_argument(__oflag, arguments);
  va_end(arguments);
  note(__file, __oflag);
  // The mode is always passed on; it is ignored unless the flags call for it. Nothing runs
  // afterwards, so errno reaches the caller unchanged.
  return next(__file, __oflag, mode);
}

int open64(const char* __file, int __oflag, ...) {
  static const auto next = next_definition<OpenFunction>("open64");
  va_list arguments;
  va_start(arguments, __oflag);
  const mode_t mode = mode_argument(__oflag, arguments);
  va_end(arguments);
  note(__file, __oflag);
  return next(__file, __oflag, mode);
}

int openat(int __fd, const char* __file, int __oflag, ...) {
  static const auto next = next_definition<OpenAtFunction>("openat");
  va_list arguments;
  va_start(arguments, __oflag);
  const mode_t mode = mode_argument(__oflag, arguments);
  va_end(arguments);
  // The path is noted as written, without resolving it against __fd, so a relative path does not
  // match an absolute one being watched.
  note(__file, __oflag);
  return next(__fd, __file, __oflag, mode);
}

int openat64(int __fd, const char* __file, int __oflag, ...) {
  static const auto next = next_definition<OpenAtFunction>("openat64");
  va_list arguments;
  va_start(arguments, __oflag);
  const mode_t mode = mode_argument(__oflag, arguments);
  va_end(arguments);
  note(__file, __oflag);
  return next(__fd, __file, __oflag, mode);
}

// What _FORTIFY_SOURCE turns a two-argument open into.
int __open_2(const char* path, int flags) {
  // Forwards to the fortified definition and not to open, which keeps the C library's own check of
  // the flags.
  static const auto next = next_definition<FortifiedOpenFunction>("__open_2");
  note(path, flags);
  return next(path, flags);
}

int __open64_2(const char* path, int flags) {
  static const auto next = next_definition<FortifiedOpenFunction>("__open64_2");
  note(path, flags);
  return next(path, flags);
}

int __openat_2(int dir, const char* path, int flags) {
  static const auto next = next_definition<FortifiedOpenAtFunction>("__openat_2");
  note(path, flags);
  return next(dir, path, flags);
}

int __openat64_2(int dir, const char* path, int flags) {
  static const auto next = next_definition<FortifiedOpenAtFunction>("__openat64_2");
  note(path, flags);
  return next(dir, path, flags);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace vanto::testing {

ReadOpenCounter::ReadOpenCounter(std::string path) : path_(std::move(path)) {
  read_opens.store(0, std::memory_order_relaxed);
  // Points into path_, which stays put because the counter can be neither copied nor moved.
  watched_path.store(path_.c_str(), std::memory_order_release);
}

// Withdrawn in the destructor's body, before path_ is destroyed.
ReadOpenCounter::~ReadOpenCounter() { watched_path.store(nullptr, std::memory_order_release); }

std::size_t ReadOpenCounter::count() const { return read_opens.load(std::memory_order_relaxed); }

OpenRecorder::OpenRecorder(std::string dir) : dir_(std::move(dir)) {
  for (RecordedOpen& entry : recorded) {
    // Marks left by an earlier recorder would make its old entries look finished as soon as an
    // index is claimed again.
    entry.complete.store(false, std::memory_order_relaxed);
  }
  recorded_count.store(0, std::memory_order_relaxed);
  recorded_dir.store(dir_.c_str(), std::memory_order_release);
}

OpenRecorder::~OpenRecorder() { stop(); }

// The table is left as it is, so opens() still returns what was recorded.
void OpenRecorder::stop() { recorded_dir.store(nullptr, std::memory_order_release); }

std::vector<OpenRecorder::Open> OpenRecorder::opens() const {
  std::vector<Open> opens;
  // After 70 opens the counter says 70, but only 64 entries exist.
  const std::size_t count =
      std::min(recorded_count.load(std::memory_order_acquire), recorded_capacity);
  for (std::size_t i = 0; i < count; ++i) {
    const RecordedOpen& entry = recorded.at(i);
    // An entry claimed but still being filled is skipped; a later call picks it up.
    if (entry.complete.load(std::memory_order_acquire)) {
      opens.push_back({entry.path.data(), entry.flags});
    }
  }
  return opens;
}

// Opens recorded before the call count as well, and the table is checked at least once even with a
// zero limit.
bool OpenRecorder::wait_for_open(const std::string& path, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    for (const Open& open : opens()) {
      if (open.path == path) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void raise_on_next_open(const std::string& path, int signal) {
  // The path's characters must outlive the open: kept until the next call.
  static std::string kept;
  // Disarmed first, because assigning to kept may free the characters the old pointer refers to. A
  // request still pending is replaced.
  signal_path.store(nullptr, std::memory_order_release);
  kept = path;
  signal_to_raise.store(signal, std::memory_order_relaxed);
  signal_path.store(kept.c_str(), std::memory_order_release);
}

}  // namespace vanto::testing
