// SPDX-License-Identifier: Apache-2.0
#include "support/open_counter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace {

std::atomic<const char*> watched_path{nullptr};
std::atomic<std::size_t> read_opens{0};

void note(const char* path, int flags) {
  const char* const watched = watched_path.load(std::memory_order_acquire);
  if (watched != nullptr && path != nullptr && (flags & O_ACCMODE) == O_RDONLY &&
      std::strcmp(path, watched) == 0) {
    read_opens.fetch_add(1, std::memory_order_relaxed);
  }
}

// open's optional third argument, present when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, unsigned int));
  }
  return 0;
}

// The definition that this executable's one hides: a sanitizer's interceptor
// where one is loaded, else the C library's.
template <typename Function>
Function next_definition(const char* name) {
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
  static const auto next = next_definition<OpenFunction>("open");
  va_list arguments;
  va_start(arguments, __oflag);
  const mode_t mode = mode_argument(__oflag, arguments);
  va_end(arguments);
  note(__file, __oflag);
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
  watched_path.store(path_.c_str(), std::memory_order_release);
}

ReadOpenCounter::~ReadOpenCounter() { watched_path.store(nullptr, std::memory_order_release); }

std::size_t ReadOpenCounter::count() const { return read_opens.load(std::memory_order_relaxed); }

}  // namespace vanto::testing
