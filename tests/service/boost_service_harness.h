// SPDX-License-Identifier: Apache-2.0
// vanto-boostd run as a program over a sandbox: a temporary directory with
// the library's node files under root/, tracefs's two files, a state
// directory and the socket. The service's log (its standard error) is kept in
// a file that the tests read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vanto_support/node_table.h"

namespace vanto::testing {

class ServiceSandbox {
 public:
  ServiceSandbox();
  ~ServiceSandbox();
  ServiceSandbox(const ServiceSandbox&) = delete;
  ServiceSandbox& operator=(const ServiceSandbox&) = delete;
  ServiceSandbox(ServiceSandbox&&) = delete;
  ServiceSandbox& operator=(ServiceSandbox&&) = delete;

  // Starts vanto-boostd with --root, --socket and --state-dir, and the given
  // options, and waits until it serves.
  void start(const std::vector<std::string>& options = {});
  // Sends signal and waits for the service: its wait status.
  std::optional<int> stop(int signal);

  [[nodiscard]] std::string socket() const { return (directory_ / "socket").string(); }
  [[nodiscard]] std::filesystem::path node_path(Node node) const;
  // What the node file holds. Each write of the service opens the file and
  // writes from its start, so a node emptied by clear() holds exactly the
  // text of the writes since, and nothing when none came.
  [[nodiscard]] std::string node(Node node) const;
  void clear(Node node) const;
  void set(Node node, const std::string& text) const;
  void clear_all() const;
  // Waits up to the limit for the node to hold text; the time it took.
  std::optional<std::chrono::microseconds> wait_for(Node node, const std::string& text) const;

  void set_tracing(bool on) const;
  // Replaces the state directory's state file.
  void set_state(const std::string& text) const;
  // The counters written to trace_marker, one string each.
  [[nodiscard]] std::vector<std::string> trace_lines() const;
  [[nodiscard]] std::string log() const;
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path root_;
  pid_t pid_ = -1;
};

// A client that speaks the protocol byte by byte, for what the client library
// never sends.
class RawClient {
 public:
  explicit RawClient(const std::string& socket);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  RawClient(RawClient&&) = delete;
  RawClient& operator=(RawClient&&) = delete;

  // true when the packet went (without waiting for room).
  bool send(std::span<const std::byte> packet) const;
  // The next packet; nothing once the service has closed the connection
  // (or after the wait limit).
  [[nodiscard]] std::optional<std::vector<std::byte>> receive() const;
  // The answer's result to a packet sent; nothing when none came.
  [[nodiscard]] std::optional<std::int32_t> exchange(std::span<const std::byte> packet) const;
  // Whether the service closed the connection, reading what it still sent.
  [[nodiscard]] bool closed_by_service() const;

 private:
  int fd_ = -1;
};

}  // namespace vanto::testing
