// SPDX-License-Identifier: Apache-2.0
// vanto-node-check: the device check of vanto-ctl check, in a program that
// needs only the library and the C library, so that it builds in a platform
// tree as it does here.
#include <cerrno>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "arguments.h"
#include "device_check.h"
#include "escaped_text.h"
#include "library_nodes.h"
#include "node_root.h"
#include "zel_vanto_secure.h"

#ifndef VANTO_LIBRARY_FILE
#define VANTO_LIBRARY_FILE "libzel-vanto-secure.so"
#endif

namespace vanto::node_check {
namespace {

constexpr int all_ready_status = 0;
// Also the status when the report cannot be written, so a script never takes lost output for
// success.
constexpr int not_ready_status = 1;
// Covers bad arguments and a --root that cannot be opened: in both cases no node was examined.
constexpr int usage_status = 2;

int usage_error(const std::string& error) {
  (void)std::fprintf(stderr, "vanto-node-check: %s\nTry 'vanto-node-check --help'.\n",
                     error.c_str());
  return usage_status;
}

int check(const Arguments& arguments, const NodeRoot& root) {
  const LibraryFacts library{
      .file = VANTO_LIBRARY_FILE, .version = {}, .get_tid = &get_tid, .key_code = key_code};
  // The root is passed on only when --root was given, so that the check can tell an explicit root
  // from the default one.
  const CheckReport report = check_device(
      linked_library_nodes(), library, root,
      arguments.root_given ? std::optional<std::string>(arguments.root) : std::nullopt);
  const std::string text = arguments.json ? report_json(report) : report_text(report);
  // stdout is buffered, so a full disk may show only at the flush; without it the failure would
  // come after the status was chosen.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ||
      std::ferror(stdout) != 0) {
    (void)std::fprintf(stderr, "vanto-node-check: cannot write the report: %s\n",
                       error_text(errno).c_str());
    return not_ready_status;
  }
  return report.ok ? all_ready_status : not_ready_status;
}

int run(std::span<char* const> words) {
  const ParsedArguments parsed = parse_arguments(words);
  if (!parsed.arguments) {
    return usage_error(parsed.error);
  }
  // Answered before the root is opened, so help does not depend on the directory.
  if (parsed.arguments->help) {
    (void)std::fputs(usage_text(), stdout);
    return all_ready_status;
  }
  const std::string& dir = parsed.arguments->root;
  int error = 0;
  const std::optional<NodeRoot> root = open_node_root(dir, error);
  if (!root) {
    return usage_error("--root " + shown_word(dir) + ": " + error_text(error));
  }
  return check(*parsed.arguments, *root);
}

}  // namespace
}  // namespace vanto::node_check

int main(int argc, char** argv) {
  // argc may be 0, which gives an empty span; subspan(1) on that would be undefined, hence the
  // test below. Otherwise the program's name is dropped.
  const std::span<char* const> command_line(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
  return vanto::node_check::run(command_line.empty() ? command_line : command_line.subspan(1));
}
