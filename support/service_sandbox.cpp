// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/service_sandbox.h"

#include <string_view>
#include <system_error>
#include <thread>

#include "vanto_support/child_process.h"
#include "vanto_support/file_content.h"
#include "vanto_support/node_directory.h"

namespace vanto::testing {
namespace {

// Builds a private directory tree that stands in for the system's node files, so a service started
// on its root can be watched from outside. The constructor fills the nodes with their boot texts
// and may add a tracing directory; the destructor removes the tree. Tests then read, write or poll
// those plain files, and the rest check compares them with what a released node should hold.
constexpr const char* tracefs_directory = "sys/kernel/tracing";
constexpr auto poll_step = std::chrono::microseconds(200);

bool is_thread_node(Node node) {
  return node == Node::high_cpu_util_boost || node == Node::low_latency_boost ||
         node == Node::thread_pipeline;
}

// Compares only the start of the text, since a shorter write can leave the tail of a longer one
// behind. An empty CPU or thread node is not at rest, so a node that was cleared and never written
// again is reported.
bool at_rest(Node node, std::string_view text) {
  if (node == Node::gpu_boost) {
    return text.starts_with(sandbox_gpu_restore);
  }
  if (is_thread_node(node)) {
    // Only the second number counts: "0 0\n" and "12 0" are at rest, "12 1" is not, and a text
    // without a blank never is.
    const std::size_t blank = text.find(' ');
    return blank != std::string_view::npos && text.substr(blank + 1).starts_with('0');
  }
  return text.starts_with('0');
}

}  // namespace

const char* boot_text(Node node) {
  if (node == Node::gpu_boost) {
    return sandbox_gpu_text;
  }
  return is_thread_node(node) ? "0 0\n" : "0\n";
}

ServiceSandbox::ServiceSandbox(Tracefs tracefs) : dir_(make_scratch_directory("vanto-service")) {
  for (std::size_t i = 0; i < node_count; ++i) {
    const auto node = static_cast<Node>(i);
    const std::filesystem::path path = node_path(node);
    std::filesystem::create_directories(path.parent_path());
    write_file(path, boot_text(node));
  }
  std::filesystem::create_directory(state_directory());
  if (tracefs != Tracefs::absent) {
    // The directory must exist before set_tracing writes its switch file there. With
    // Tracefs::absent neither the directory nor its files are made.
    std::filesystem::create_directories(root() / tracefs_directory);
    set_tracing(tracefs == Tracefs::on);
    write_file(root() / tracefs_directory / "trace_marker", "");
  }
}

ServiceSandbox::~ServiceSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path ServiceSandbox::node_path(Node node) const {
  // The leading slash has to go, because joining an absolute path would discard root(): with root
  // "/r", "/sys/x" becomes "/r/sys/x". own_path gives the load-time path, so a NodeDirectory's
  // redirections do not matter here.
  return root() / std::filesystem::path(own_path(node)).relative_path();
}

std::string ServiceSandbox::read(Node node) const { return read_file(node_path(node)); }

void ServiceSandbox::put(Node node, const std::string& text) const {
  write_file(node_path(node), text);
}

void ServiceSandbox::clear(Node node) const { put(node, ""); }

void ServiceSandbox::clear_all() const {
  for (std::size_t i = 0; i < node_count; ++i) {
    clear(static_cast<Node>(i));
  }
}

// Matches the whole text exactly, including any newline or leftover tail. The returned time
// includes the polling delay, so it can exceed the real one by a poll step or more.
std::optional<std::chrono::microseconds> ServiceSandbox::wait_for(Node node,
                                                                  const std::string& text) const {
  const auto start = std::chrono::steady_clock::now();
  while (read(node) != text) {
    if (std::chrono::steady_clock::now() - start > wait_limit) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_step);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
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

void ServiceSandbox::set_tracing(bool on) const {
  write_file(root() / tracefs_directory / "tracing_on", on ? "1\n" : "0\n");
}

std::string ServiceSandbox::trace() const {
  return read_file(root() / tracefs_directory / "trace_marker");
}

std::vector<std::string> ServiceSandbox::trace_lines() const {
  // The sandbox's marker is a plain file: the counters follow one another.
  const std::string text = trace();
  std::vector<std::string> lines;
  for (std::size_t at = text.find("C|"); at != std::string::npos;) {
    // Starts past the current "C|" so as not to find it again. "C|1|a|5C|1|a|0" has its marks at 0
    // and 7 and gives "C|1|a|5" and "C|1|a|0"; text before the first mark is dropped.
    const std::size_t next = text.find("C|", at + 2);
    lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return lines;
}

void ServiceSandbox::set_state(const std::string& text) const {
  write_file(state_directory() / "state", text);
}

std::string ServiceSandbox::log() const {
  const std::string text = read_file(log_path());
  // A log not yet created must count as empty: ServiceProcess::start uses this size as its search
  // offset, and the nine characters of "<missing>" would make it skip the start of the new log.
  return text == "<missing>" ? std::string() : text;
}

}  // namespace vanto::testing
