// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/service_sandbox.h"

#include <string_view>
#include <system_error>

#include "vanto_support/file_content.h"
#include "vanto_support/node_directory.h"

namespace vanto::testing {
namespace {

constexpr const char* tracefs_directory = "sys/kernel/tracing";

bool is_thread_node(Node node) {
  return node == Node::high_cpu_util_boost || node == Node::low_latency_boost ||
         node == Node::thread_pipeline;
}

const char* boot_text(Node node) {
  if (node == Node::gpu_boost) {
    return sandbox_gpu_text;
  }
  return is_thread_node(node) ? "0 0\n" : "0\n";
}

bool at_rest(Node node, std::string_view text) {
  if (node == Node::gpu_boost) {
    return text.starts_with(sandbox_gpu_restore);
  }
  if (is_thread_node(node)) {
    const std::size_t blank = text.find(' ');
    return blank != std::string_view::npos && text.substr(blank + 1).starts_with('0');
  }
  return text.starts_with('0');
}

}  // namespace

ServiceSandbox::ServiceSandbox(Tracefs tracefs) : dir_(make_scratch_directory("vanto-service")) {
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    const std::filesystem::path path = node_path(node);
    std::filesystem::create_directories(path.parent_path());
    write_file(path, boot_text(node));
  }
  std::filesystem::create_directory(state_directory());
  if (tracefs != Tracefs::absent) {
    const std::filesystem::path tracing = root() / tracefs_directory;
    std::filesystem::create_directories(tracing);
    write_file(tracing / "tracing_on", tracefs == Tracefs::on ? "1\n" : "0\n");
    write_file(tracing / "trace_marker", "");
  }
}

ServiceSandbox::~ServiceSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path ServiceSandbox::node_path(Node node) const {
  return root() / std::filesystem::path(own_path(node)).relative_path();
}

std::string ServiceSandbox::read(Node node) const { return read_file(node_path(node)); }

std::string ServiceSandbox::trace() const {
  return read_file(root() / tracefs_directory / "trace_marker");
}

std::vector<std::string> ServiceSandbox::nodes_not_at_rest() const {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    const std::string text = read(node);
    if (!at_rest(node, text)) {
      faults.push_back(std::string(node_name(node)) + ": \"" + text + "\"");
    }
  }
  return faults;
}

}  // namespace vanto::testing
