// SPDX-License-Identifier: Apache-2.0
#include "kernel_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vanto::device {
namespace {

// Keeps empty fields, so that a store of no bytes, whose hex field is empty, still splits into
// six.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Takes two digits for each byte: "35300a" becomes "50" and a newline. An empty field gives an
// empty string.
std::string from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) {
    throw std::runtime_error("odd number of hex digits in the record: " + hex);
  }
  std::string bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

RecordLine parse_line(const std::string& line) {
  const std::vector<std::string> fields = tab_fields(line);
  constexpr std::size_t field_count = 6;
  if (fields.size() != field_count) {
    throw std::runtime_error("record line without six fields: " + line);
  }
  // The result is parsed as signed, since a refused store records a negative errno.
  return {std::stoull(fields[0]),
          {fields[1], std::stoul(fields[2]), std::stoi(fields[3]), from_hex(fields[4]), fields[5]}};
}

// Relies on the record being oldest first. An empty record gives 0, one below the first number, so
// a watch then expects store 1.
std::uint64_t latest_seq() {
  const std::vector<RecordLine> lines = read_record();
  return lines.empty() ? 0 : lines.back().seq;
}

}  // namespace

Store taken(const std::string& node, const std::string& bytes, const std::string& shows) {
  return {node, bytes.size(), static_cast<int>(bytes.size()), bytes, shows};
}

// Takes error as a positive errno and negates it, as the record holds it.
Store refused(const std::string& node, const std::string& bytes, int error,
              const std::string& shows) {
  return {node, bytes.size(), -error, bytes, shows};
}

bool record_present() {
  if (access(record_path, F_OK) == 0) {
    return true;
  }
  // Saved before the failure message is built, as building it may change errno.
  const int error = errno;
  if (error == ENOENT) {
    return false;
  }
  ADD_FAILURE() << "cannot reach " << record_path << ": " << std::generic_category().message(error);
  // True, so that DeviceTest goes on instead of skipping a test that has already failed.
  return true;
}

std::vector<RecordLine> read_record() {
  std::ifstream file(record_path);
  if (!file) {
    throw std::runtime_error(std::string("cannot read ") + record_path);
  }
  std::vector<RecordLine> lines;
  std::string line;
  while (std::getline(file, line)) {
    lines.push_back(parse_line(line));
  }
  return lines;
}

StoreWatch::StoreWatch() : last_seen_(latest_seq()) {}

std::vector<Store> StoreWatch::stores() const {
  std::vector<Store> stores;
  std::uint64_t expected_seq = last_seen_ + 1;
  for (const RecordLine& line : read_record()) {
    if (line.seq <= last_seen_) {
      continue;
    }
    // With 4 the last seen and a record that now starts at 7, the expected number is 5, so stores
    // 5 to 6 are reported lost; the surviving stores are still returned.
    if (line.seq != expected_seq) {
      ADD_FAILURE() << "the record lost stores " << expected_seq << " to " << line.seq - 1;
    }
    expected_seq = line.seq + 1;
    stores.push_back(line.store);
  }
  return stores;
}

void PrintTo(const Store& store, std::ostream* out) {
  std::ostringstream bytes;
  for (const char byte : store.bytes) {
    if (byte >= ' ' && byte <= '~') {
      bytes << byte;
    } else {
      // The mask undoes the sign extension of a negative char: byte 0xff prints as \xff, not
      // \xffffffff.
      bytes << "\\x" << std::hex << (static_cast<unsigned>(byte) & 0xFFU) << std::dec;
    }
  }
  *out << "{" << store.node << ", count " << store.count << ", result " << store.result
       << ", bytes \"" << bytes.str() << "\", shows \"" << store.shows << "\"}";
}

}  // namespace vanto::device
