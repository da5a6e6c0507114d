// SPDX-License-Identifier: Apache-2.0
#include "kernel_log.h"

#include <sys/klog.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vanto::device {
namespace {

// klogctl's actions (linux/syslog.h, which no user header carries).
constexpr int read_all_action = 3;
constexpr int buffer_size_action = 10;

// Bounds the polling in DenialWatch::denials, so that a denial that never comes ends in a short
// result rather than a hang.
constexpr auto longest_wait = std::chrono::seconds(5);
constexpr auto poll_interval = std::chrono::milliseconds(20);

// Keeps the audit serial beside the denial, not in it, so that tests can compare Denial values
// without knowing a serial.
struct LoggedDenial {
  std::uint64_t serial;
  Denial denial;
};

// Sizes the buffer to the kernel's whole log and reads it without consuming it, so that a later
// poll can see the same lines again.
std::string kernel_log() {
  const int size = klogctl(buffer_size_action, nullptr, 0);
  if (size <= 0) {
    throw std::runtime_error("klogctl cannot tell the size of the kernel's log");
  }
  std::string log(static_cast<std::size_t>(size), '\0');
  const int length = klogctl(read_all_action, log.data(), size);
  if (length < 0) {
    throw std::runtime_error("klogctl cannot read the kernel's log");
  }
  log.resize(static_cast<std::size_t>(length));
  return log;
}

// The value of the field key=value or key="value" of a denial's line.
std::string field(const std::string& fields, const std::string& key) {
  // The leading space makes the key match whole: "name" is not found inside a longer key that ends
  // in it.
  const std::size_t at = fields.find(" " + key + "=");
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t start = at + key.size() + 2;
  if (start < fields.size() && fields[start] == '"') {
    return fields.substr(start + 1, fields.find('"', start + 1) - start - 1);
  }
  // For the last field on the line find gives npos, and substr cuts the oversized length at the
  // line's end.
  return fields.substr(start, fields.find(' ', start) - start);
}

// The enforced denial on line, if it holds one:
//   ... audit(TIME:SERIAL): avc:  denied  { PERMISSIONS } for FIELDS
std::optional<LoggedDenial> denial_on(const std::string& line) {
  static constexpr std::string_view marker = "): avc:  denied  { ";
  const std::size_t at = line.find(marker);
  // The marker starts at the parenthesis that closes the audit stamp, so the nearest colon before
  // it precedes the serial: "audit(12.345:67): avc:" gives 67.
  const std::size_t serial_at = line.rfind(':', at);
  const std::size_t permissions_end = line.find(" } for ", at);
  if (at == std::string::npos || serial_at == std::string::npos ||
      permissions_end == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t permissions_at = at + marker.size();
  // Skips six of the seven characters of " } for " and keeps the last space, which field() needs
  // to find the first key.
  const std::string fields = line.substr(permissions_end + 6);
  // A line with no permissive field yields an empty string here and is dropped like a permissive
  // one.
  if (field(fields, "permissive") != "0") {
    return std::nullopt;
  }
  return LoggedDenial{std::stoull(line.substr(serial_at + 1, at - serial_at - 1)),
                      {line.substr(permissions_at, permissions_end - permissions_at),
                       field(fields, "comm"), field(fields, "name"), field(fields, "scontext"),
                       field(fields, "tcontext"), field(fields, "tclass")}};
}

std::vector<LoggedDenial> logged_denials() {
  std::vector<LoggedDenial> denials;
  std::istringstream log(kernel_log());
  for (std::string line; std::getline(log, line);) {
    if (const std::optional<LoggedDenial> denial = denial_on(line)) {
      denials.push_back(*denial);
    }
  }
  return denials;
}

std::vector<Denial> denials_after(std::uint64_t serial) {
  std::vector<Denial> denials;
  for (const LoggedDenial& logged : logged_denials()) {
    if (logged.serial > serial) {
      denials.push_back(logged.denial);
    }
  }
  return denials;
}

}  // namespace

DenialWatch::DenialWatch() {
  // Takes the highest serial rather than the last line's; with no denial logged it stays 0.
  for (const LoggedDenial& logged : logged_denials()) {
    last_seen_ = std::max(last_seen_, logged.serial);
  }
}

// With expected 0 this reads the log once and does not wait. At the deadline it returns what has
// come, which may be fewer than expected.
std::vector<Denial> DenialWatch::denials(std::size_t expected) const {
  const auto deadline = std::chrono::steady_clock::now() + longest_wait;
  std::vector<Denial> denials = denials_after(last_seen_);
  while (denials.size() < expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll_interval);
    denials = denials_after(last_seen_);
  }
  return denials;
}

std::string own_comm() {
  std::ifstream file("/proc/self/comm");
  std::string comm;
  std::getline(file, comm);
  return comm;
}

void PrintTo(const Denial& denial, std::ostream* out) {
  *out << "{ " << denial.permissions << " } comm=\"" << denial.comm << "\" name=\"" << denial.name
       << "\" scontext=" << denial.scontext << " tcontext=" << denial.tcontext
       << " tclass=" << denial.tclass;
}

}  // namespace vanto::device
