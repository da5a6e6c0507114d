// SPDX-License-Identifier: Apache-2.0
#include "node_listing.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "escaped_text.h"
#include "missing_node_hint.h"
#include "node_reading.h"

namespace vanto::ctl {
namespace {

// The permission bits of a regular file that grants no one a read.
std::optional<unsigned int> write_only_mode(const std::string& path) {
  struct stat status {};
  // A path that stat cannot reach also gives no mode, which leaves it to read_node to report the
  // reason. Mode 0220 has none of the bits in 0444 and passes; 0640 has the owner's read bit and
  // does not.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & 0444U) != 0) {
    return std::nullopt;
  }
  // The mask drops the file type and keeps the set-user-ID, set-group-ID and sticky bits.
  return status.st_mode & 07777U;
}

std::string octal_mode(unsigned int mode) {
  // Room for five digits and the terminator; a masked mode needs at most four digits, padded with
  // zeros, so 0020 prints as "0020".
  std::array<char, sizeof "07777"> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%04o", mode);
  return digits.data();
}

}  // namespace

// Text lines go out as the nodes are visited, while JSON entries are gathered and printed once at
// the end. One failing node does not stop the walk; it only turns the result false.
bool print_node_listing(const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root, bool status, bool json,
                        std::ostream& out) {
  bool complete = true;
  std::size_t shown = 0;
  std::string failing;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const LibraryNode& node : nodes) {
    const std::string path = root ? path_under(*root, node.own_path) : node.own_path;
    // Asked before read_node, because opening such a node could fail and would count it as
    // failing.
    if (const std::optional<unsigned int> mode = write_only_mode(path)) {
      if (json) {
        entries.push_back(
            {{"node", node.own_path}, {"state", "write-only"}, {"mode", octal_mode(*mode)}});
      } else {
        out << shown_word(node.own_path) << "\twrite-only (mode " << octal_mode(*mode) << ")\n";
      }
      // A write-only node counts as shown and leaves complete untouched.
      ++shown;
      continue;
    }
    const NodeReading reading = read_node(path);
    if (reading.state == NodeState::file) {
      ++shown;
    } else {
      complete = false;
      failing += (failing.empty() ? "; failing: " : ", ") + shown_word(node.own_path);
    }
    if (!json) {
      out << shown_word(node.own_path) << '\t' << describe(reading)
          << (reading.state == NodeState::missing ? missing_node_hint(root.has_value()) : "")
          << '\n';
      continue;
    }
    nlohmann::ordered_json entry = {{"node", node.own_path},
                                    {"state", node_check::type_name(reading.state)}};
    if (reading.state == NodeState::file) {
      entry["content"] = reading.bytes;
      entry["truncated"] = reading.truncated;
    } else if (reading.state == NodeState::unreadable) {
      entry["error"] = reading.error;
    }
    entries.push_back(std::move(entry));
  }
  // With three nodes of which /b is missing, this reads "FAIL: 2 of 3 nodes read or write-only;
  // failing: /b".
  const std::string summary = std::string(complete ? "ok: " : "FAIL: ") + std::to_string(shown) +
                              " of " + std::to_string(nodes.size()) + " nodes read or write-only" +
                              failing;
  if (json) {
    nlohmann::ordered_json document = {
        {status ? "root" : "dir", root ? nlohmann::ordered_json(*root) : nullptr},
        {"nodes", std::move(entries)},
        {"complete", complete}};
    if (status) {
      document["summary"] = summary;
    }
    // Node content may hold bytes that are not UTF-8. The replace handler substitutes them, where
    // the default one would throw.
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else if (status) {
    out << "summary\t" << summary << '\n';
  }
  return complete;
}

}  // namespace vanto::ctl
