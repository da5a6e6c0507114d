// SPDX-License-Identifier: Apache-2.0
#include "arguments.h"

#include <string_view>

namespace vanto::node_check {

// Goes through the words once, left to right, and hands back arguments only when every word was
// understood; the first bad word ends the walk with a message and no arguments. Both spellings of
// --root meet in the same tests for a repeat and for an empty directory. A help word does not end
// the walk, so a mistake after it is still reported.
ParsedArguments parse_arguments(std::span<char* const> words) {
  constexpr std::string_view root_option = "--root";
  Arguments arguments;
  bool root_given = false;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word == "--help" || word == "-h") {
      arguments.help = true;
      continue;
    }
    std::string_view root;
    if (word == root_option) {
      if (at + 1 == words.size()) {
        return {std::nullopt, "--root needs a directory"};
      }
      // Takes the next word whatever it looks like: "--root --help" names a directory called
      // --help.
      root = words[++at];
    } else if (word.starts_with("--root=")) {
      root = word.substr(root_option.size() + 1);
    } else if (word.starts_with("-")) {
      return {std::nullopt, "unknown option " + std::string(word)};
    } else {
      return {std::nullopt, "unexpected argument " + std::string(word)};
    }
    if (root_given) {
      return {std::nullopt, "--root given twice"};
    }
    // Reached by "--root=" and by an empty word after --root, which the end-of-words test lets
    // through.
    if (root.empty()) {
      return {std::nullopt, "--root needs a directory"};
    }
    arguments.root = root;
    root_given = true;
  }
  return {arguments, {}};
}

const char* usage_text() {
  return "Usage: vanto-node-check [--root DIR]\n"
         "\n"
         "Shows, for every node of zel-vanto-secure, its real path, owner, mode and\n"
         "SELinux label, and whether this process may open it for writing (the GPU\n"
         "node also for reading). It opens no node, so it may run in any domain.\n"
         "Then it shows the process's user and SELinux domain, and a summary.\n"
         "\n"
         "  --root DIR  look for the nodes under DIR, a sandbox device, instead of /\n"
         "  -h, --help  show this help\n"
         "\n"
         "Exit status: 0 when every node is ready, 1 when one is not, 2 on a usage\n"
         "error.\n";
}

}  // namespace vanto::node_check
