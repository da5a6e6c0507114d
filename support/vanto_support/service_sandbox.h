// SPDX-License-Identifier: Apache-2.0
// A sandbox device for vanto-boostd: a scratch directory (on tmpfs where the
// machine has one) holding a root with every node file at the node's own path
// below it, the state directory, the socket's path and the log, the file the
// service's output goes to. The nodes start as a freshly booted device shows
// them: "0\n" for a CPU boost, "60\n" for the GPU, "0 0\n" for a thread node.
// Optionally the root holds tracefs's two files, with tracing on or off.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vanto_support/node_table.h"

namespace vanto::testing {

enum class Tracefs { absent, off, on };

// The GPU node's text at boot, and what a restore writes back.
inline constexpr const char* sandbox_gpu_text = "60\n";
inline constexpr const char* sandbox_gpu_restore = "60";

// The node's text on a freshly booted device.
[[nodiscard]] const char* boot_text(Node node);

class ServiceSandbox {
 public:
  explicit ServiceSandbox(Tracefs tracefs = Tracefs::absent);
  ~ServiceSandbox();
  ServiceSandbox(const ServiceSandbox&) = delete;
  ServiceSandbox& operator=(const ServiceSandbox&) = delete;
  ServiceSandbox(ServiceSandbox&&) = delete;
  ServiceSandbox& operator=(ServiceSandbox&&) = delete;

  [[nodiscard]] std::filesystem::path root() const { return dir_ / "root"; }
  [[nodiscard]] std::filesystem::path state_directory() const { return dir_ / "state"; }
  [[nodiscard]] std::filesystem::path socket() const { return dir_ / "socket"; }
  [[nodiscard]] std::filesystem::path log_path() const { return dir_ / "log"; }
  [[nodiscard]] std::filesystem::path node_path(Node node) const;

  // What the node file holds. Each write of the service opens the file and
  // writes from its start, so a node emptied by clear() holds exactly the
  // text of the writes since, and nothing when none came.
  [[nodiscard]] std::string read(Node node) const;
  void put(Node node, const std::string& text) const;
  void clear(Node node) const;
  void clear_all() const;
  // Waits up to the wait limit for the node to hold text; the time it took.
  [[nodiscard]] std::optional<std::chrono::microseconds> wait_for(Node node,
                                                                  const std::string& text) const;

  // Every node whose last write was not the one that puts it back, each as
  // "<node>: <its bytes>"; empty when every node is at rest. A write lays its
  // text over the file's first bytes, so a node is judged by the start of its
  // bytes: a CPU boost node's "0" (a boost is a number from 1 up, so never
  // starts with 0), the GPU node's restored "60" (callers boost the GPU to no
  // value whose text starts with 6), a thread node's hint 0 after its id.
  [[nodiscard]] std::vector<std::string> nodes_not_at_rest() const;

  // Writes tracefs's tracing_on (the sandbox must hold tracefs).
  void set_tracing(bool on) const;
  // What the service wrote to trace_marker.
  [[nodiscard]] std::string trace() const;
  // The counters written to trace_marker, one string each.
  [[nodiscard]] std::vector<std::string> trace_lines() const;

  // Replaces the state directory's state file.
  void set_state(const std::string& text) const;
  // All the services started over the sandbox wrote, in order; empty before
  // the first.
  [[nodiscard]] std::string log() const;

 private:
  std::filesystem::path dir_;
};

}  // namespace vanto::testing
