// SPDX-License-Identifier: Apache-2.0
// The stand-in driver's record of every store its nodes received, read from
// /sys/kernel/stand_in_nodes/stores: one line per store, oldest first, the
// latest 16 kept, with six tab-separated fields (SEQ NODE COUNT RESULT BYTES
// SHOWS; BYTES in hex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vanto::device {

inline constexpr const char* record_path = "/sys/kernel/stand_in_nodes/stores";

struct Store {
  std::string node;   // the node's own path
  std::size_t count;  // bytes that one write(2) delivered
  int result;         // count when taken, or a negative errno
  std::string bytes;  // the bytes delivered
  std::string shows;  // the node's value after the store, less the newline

  bool operator==(const Store&) const = default;
};

// A store that was taken: its result is the count of its bytes.
Store taken(const std::string& node, const std::string& bytes, const std::string& shows);
// A store that the driver refused with errno.
Store refused(const std::string& node, const std::string& bytes, int error,
              const std::string& shows);

// Whether this kernel has the stand-in driver: false only when the record does
// not exist. A record that exists but cannot be reached (EACCES under the
// kernel's security policy) is the device kernel's, and fails the test.
bool record_present();

struct RecordLine {
  std::uint64_t seq = 0;  // numbers the stores from 1
  Store store;
};

// Every line the record holds.
std::vector<RecordLine> read_record();

// The stores made from its construction on.
class StoreWatch {
 public:
  StoreWatch();

  // Fails the test when more stores were made than the record keeps.
  [[nodiscard]] std::vector<Store> stores() const;

 private:
  std::uint64_t last_seen_ = 0;
};

void PrintTo(const Store& store, std::ostream* out);

}  // namespace vanto::device
