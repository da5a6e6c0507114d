// SPDX-License-Identifier: Apache-2.0
// Sees the opens that anything in the test process makes. The test executable
// defines open and its variants itself (forwarding each call to the next
// definition, the C library's or a sanitizer's), so the library's own opens
// pass through here.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vanto::testing {

// Counts the read-only opens of one path.
class ReadOpenCounter {
 public:
  // Counts from now on, until the counter goes away.
  explicit ReadOpenCounter(std::string path);
  ~ReadOpenCounter();
  ReadOpenCounter(const ReadOpenCounter&) = delete;
  ReadOpenCounter& operator=(const ReadOpenCounter&) = delete;
  ReadOpenCounter(ReadOpenCounter&&) = delete;
  ReadOpenCounter& operator=(ReadOpenCounter&&) = delete;

  [[nodiscard]] std::size_t count() const;

 private:
  std::string path_;
};

// Records the opens of paths in one directory, each with the flags its caller
// passed, in the order they began (the first 64 of them).
class OpenRecorder {
 public:
  struct Open {
    std::string path;
    int flags;
    bool operator==(const Open&) const = default;
  };

  // Records from now on, until stop() or until the recorder goes away.
  explicit OpenRecorder(std::string dir);
  ~OpenRecorder();
  OpenRecorder(const OpenRecorder&) = delete;
  OpenRecorder& operator=(const OpenRecorder&) = delete;
  OpenRecorder(OpenRecorder&&) = delete;
  OpenRecorder& operator=(OpenRecorder&&) = delete;

  void stop();
  [[nodiscard]] std::vector<Open> opens() const;
  // Waits until an open of path has begun (it may still be blocked inside the
  // system call), for at most `limit`; false if none has.
  [[nodiscard]] bool wait_for_open(const std::string& path, std::chrono::milliseconds limit) const;

 private:
  std::string dir_;
};

// Raises `signal` on the thread that opens `path` next, once, right before the
// open itself.
void raise_on_next_open(const std::string& path, int signal);

}  // namespace vanto::testing
