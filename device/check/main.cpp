// SPDX-License-Identifier: Apache-2.0
// vanto-node-check: whether the library's nodes are ready for this process, for
// bring-up on a device. It needs only the library and the C library, so that
// it builds in a platform tree as it does here.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "library_nodes.h"
#include "node_root.h"
#include "node_status.h"
#include "report.h"
#include "security_context.h"

namespace vanto::node_check {
namespace {

// Reads the command line, opens the root, then examines the nodes one by one, printing a line for
// each before the process line and the summary. The report goes to standard output, usage and
// write errors to standard error. These three values are the exit statuses that run hands back
// through main.
constexpr int all_ready_status = 0;
constexpr int not_ready_status = 1;
constexpr int usage_status = 2;

void print_line(const std::string& line) { (void)std::printf("%s\n", line.c_str()); }

int usage_error(const std::string& error) {
  (void)std::fprintf(stderr, "vanto-node-check: %s\nTry 'vanto-node-check --help'.\n",
                     error.c_str());
  return usage_status;
}

int check(const NodeRoot& root) {
  const std::vector<LibraryNode> nodes = library_nodes();
  std::vector<std::string> not_ready;
  for (const LibraryNode& node : nodes) {
    // A null path must not reach examine_node, whose parameter is a std::string and cannot be
    // built from null.
    if (node.path == nullptr) {
      print_line(null_node_line(node));
      not_ready.push_back(node.variable);
      continue;
    }
    const NodeStatus status = examine_node(root, node.path, node.is_gpu_boost);
    print_line(node_line(node, status));
    if (!is_ready(status)) {
      not_ready.push_back(node.variable);
    }
  }
  print_line(process_line(geteuid(), getegid(), process_domain()));
  print_line(summary_line(nodes.size(), not_ready));
  // The results of printf are dropped above, so a full disk shows only here: fflush writes out
  // what is still buffered, and ferror remembers a failure from an earlier line.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    (void)std::fprintf(stderr, "vanto-node-check: cannot write the report: %s\n",
                       error_text(errno).c_str());
    return not_ready_status;
  }
  return not_ready.empty() ? all_ready_status : not_ready_status;
}

int run(std::span<char* const> words) {
  const ParsedArguments parsed = parse_arguments(words);
  if (!parsed.arguments) {
    return usage_error(parsed.error);
  }
  // Answered before the root is opened, so --help works even beside a --root that does not exist.
  if (parsed.arguments->help) {
    (void)std::fputs(usage_text(), stdout);
    return all_ready_status;
  }
  const std::string& dir = parsed.arguments->root;
  int error = 0;
  const std::optional<NodeRoot> root = open_node_root(dir, error);
  if (!root) {
    return usage_error("--root " + dir + ": " + error_text(error));
  }
  return check(*root);
}

}  // namespace
}  // namespace vanto::node_check

int main(int argc, char** argv) {
  // With an argc of 0 the span is empty, and subspan(1) of an empty span is undefined, so the
  // program's name is dropped only when there is one.
  const std::span<char* const> command_line(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
  return vanto::node_check::run(command_line.empty() ? command_line : command_line.subspan(1));
}
