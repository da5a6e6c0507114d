// SPDX-License-Identifier: Apache-2.0
// Counts the read-only opens of one path that anything in the test process
// makes. The test executable defines open and its variants itself (forwarding
// each call to the next definition, the C library's or a sanitizer's), so the
// library's own opens pass through here.
#pragma once

#include <cstddef>
#include <string>

namespace vanto::testing {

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

}  // namespace vanto::testing
