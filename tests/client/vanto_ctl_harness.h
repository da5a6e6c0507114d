// SPDX-License-Identifier: Apache-2.0
// The harness of vanto-ctl's end-to-end tests: the program is run against a
// sandbox device tree that its own `sandbox init` made, and the tests read back
// every node's bytes and every file of the tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "vanto_support/node_directory.h"
#include "vanto_support/node_table.h"
#include "vanto_support/service_sandbox.h"

namespace vanto::testing {

inline constexpr const char* vanto_ctl = VANTO_CTL;

inline constexpr std::array<Node, node_count> all_nodes = {Node::cpu0,
                                                           Node::cpu1,
                                                           Node::cpu2,
                                                           Node::cpu3,
                                                           Node::cpu4,
                                                           Node::cpu5,
                                                           Node::cpu6,
                                                           Node::cpu7,
                                                           Node::high_cpu_util_boost,
                                                           Node::low_latency_boost,
                                                           Node::thread_pipeline,
                                                           Node::gpu_boost};

// Whether the device's own node is at the node's own path: on a device, and on
// the device kernel in the VM, not on a host. The tests of what vanto-ctl says
// of a host skip where it is.
bool device_node_here(Node node);

// Whether switching the real user id is possible here with setpriv
// (util-linux's can; busybox's, in the device VM, has no --reuid).
bool setpriv_switches_users();

// A stamped value that no reading of the clock accepts, as vanto-ctl's raw
// request takes it (0x and eight hex digits).
std::string stale(std::uint16_t payload);

std::size_t line_count(const std::string& text);

std::vector<std::string> split(const std::string& text, char separator);

// The line of out that starts with prefix, or nothing.
std::optional<std::string> line_starting(const std::string& out, const std::string& prefix);

// Every file, directory and link under dir with what it holds or points to:
// a tree to compare before and after a run that must change nothing.
std::map<std::string, std::string> tree(const std::filesystem::path& dir);

// Read-only for everyone, root included: the kernel refuses write access.
// Nothing where the system has no such file.
std::optional<std::string> read_only_kernel_file();

// Write-only for everyone, root included.
std::optional<std::string> write_only_kernel_file();

// A fresh directory, removed with all it holds afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A directory that `vanto-ctl sandbox init` filled.
class Sandbox {
 public:
  Sandbox();

  [[nodiscard]] std::string dir() const { return temp_.path().string(); }
  [[nodiscard]] std::filesystem::path path(Node node) const { return dir() + own_path(node); }

  // The node's bytes, "link to TARGET" for a symlink; nothing when absent.
  [[nodiscard]] std::optional<std::string> read(Node node) const;

  // Replaces the node's bytes, or removes the file for nothing.
  void put(Node node, const std::optional<std::string>& text) const;

  // Runs vanto-ctl with --root pointing here.
  [[nodiscard]] ProgramRun ctl(const std::vector<std::string>& args) const;

 private:
  TempDir temp_;
};

// What a row puts at a node before the run, beyond a text or no file.
enum class Stand { text, directory, fifo, link };

struct NodeSetup {
  Node node{};
  Stand stand = Stand::text;
  std::optional<std::string> text;  // text: the bytes, nothing for no file; link: the target
};

NodeSetup missing(Node node);
NodeSetup holding(Node node, std::string text);
NodeSetup directory_at(Node node);
NodeSetup fifo_at(Node node);
NodeSetup link_at(Node node, std::string target);

void set_up(const Sandbox& sandbox, const std::vector<NodeSetup>& setups);

struct NodeText {
  Node node{};
  std::optional<std::string> text;  // nothing: no file
};

// Every node holds its text at boot (what `sandbox init` gives it) except
// those listed (the first entry for a node counts).
void expect_nodes(const Sandbox& sandbox, const std::vector<NodeText>& changed);
void expect_nodes(const ServiceSandbox& sandbox, const std::vector<NodeText>& changed);

}  // namespace vanto::testing
