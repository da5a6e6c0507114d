// SPDX-License-Identifier: Apache-2.0
#include "node_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "escaped_text.h"
#include "file_descriptor.h"
#include "missing_node_hint.h"

namespace vanto::ctl {
namespace {

// Reads what a node holds, up to a limit, and turns the outcome into text or JSON. read_node sorts
// a path into a state: a failing system call becomes unreadable with its error text, except that
// ENOENT from the first stat gives a default NodeReading. describe puts that result into words for
// one line. print_node_listing asks write_only_mode about a path first and calls read_node only
// when that gives nothing, so a node without read permission bits is reported by its mode and not
// opened.
NodeReading unreadable(int error_number) {
  return {.state = NodeState::unreadable, .error = error_text(error_number)};
}

// The permission bits, in octal, of a regular file that grants no one a read.
std::optional<std::string> write_only_mode(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & 0444U) != 0) {
    return std::nullopt;
  }
  std::array<char, sizeof "07777"> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%04o", status.st_mode & 07777U);
  return digits.data();
}

}  // namespace

// Content comes back only for a regular file, cut to limit bytes. An error part way through
// discards what was already read and returns the unreadable state alone.
NodeReading read_node(const std::string& path, std::size_t limit) {
  // What stands there, following symlinks as the library's open does.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // Only ENOENT is told apart here; a denied directory, for example, gives EACCES and is
    // unreadable.
    return errno == ENOENT ? NodeReading{} : unreadable(errno);
  }
  // Looking at the type before opening matters because opening a device can itself have effects.
  if (const NodeState state = node_check::type_of(status.st_mode); state != NodeState::file) {
    return {state};
  }
  // Non-blocking and checked again once open: the path may have become a FIFO
  // or a device since it was looked at.
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_open()) {
    return unreadable(errno);
  }
  // fstat looks at the object that was opened, so a path swapped after this point no longer
  // matters.
  if (fstat(fd.get(), &status) != 0) {
    return unreadable(errno);
  }
  if (const NodeState state = node_check::type_of(status.st_mode); state != NodeState::file) {
    return {state};
  }

  // One byte more than the limit tells whether the node holds more.
  NodeReading reading{NodeState::file};
  reading.bytes.resize(limit + 1);
  std::size_t total = 0;
  // read may return fewer bytes than asked for, so the loop runs until end of file or a full
  // buffer. The size passed is what remains after total, which keeps the writes inside bytes.
  while (total < reading.bytes.size()) {
    const ssize_t count = read(fd.get(), &reading.bytes[total], reading.bytes.size() - total);
    if (count == 0) {
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        // A signal arrived before any byte was read; total is unchanged, so the same read is tried
        // again.
        continue;
      }
      return unreadable(errno);
    }
    total += static_cast<std::size_t>(count);
  }
  // With limit 4, a node of 6 bytes fills the 5-byte buffer: total is 5, truncated is set and 4
  // bytes are kept. A node of exactly 4 bytes gives total 4 and is not truncated.
  reading.truncated = total > limit;
  reading.bytes.resize(reading.truncated ? limit : total);
  return reading;
}

std::string describe(const NodeReading& reading) {
  switch (reading.state) {
    case NodeState::file:
      // The count is of the bytes read, before escaping, so it can differ from the length of the
      // text between the quotes.
      return quoted_text(reading.bytes) +
             (reading.truncated ? " (the first " + std::to_string(reading.bytes.size()) + " bytes)"
                                : std::string());
    case NodeState::unreadable:
      return "unreadable: " + reading.error;
    default:
      return node_check::type_words(reading.state);
  }
}

std::string quoted_text(std::string_view text) {
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on
  // "literal" + std::string&&.
  std::string quoted = "\"";
  // The outer quotes are added after the escaping, so they are not escaped themselves.
  quoted.append(c_escaped(text)).append("\"");
  return quoted;
}

// Returns false once any node is neither write-only nor a readable regular file, but still visits
// the rest. An empty list is complete and gives "ok: 0 of 0".
bool print_node_listing(const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root, bool status, bool json,
                        std::ostream& out) {
  bool complete = true;
  std::size_t shown = 0;
  std::string failing;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const LibraryNode& node : nodes) {
    // Only the path to look at moves under root; the output goes on naming the node by its own
    // path.
    const std::string path = root ? path_under(*root, node.own_path) : node.own_path;
    if (const std::optional<std::string> mode = write_only_mode(path)) {
      if (json) {
        entries.push_back({{"node", node.own_path}, {"state", "write-only"}, {"mode", *mode}});
      } else {
        out << shown_word(node.own_path) << "\twrite-only (mode " << *mode << ")\n";
      }
      ++shown;
      continue;
    }
    const NodeReading reading = read_node(path);
    if (reading.state == NodeState::file) {
      ++shown;
    } else {
      complete = false;
      // The first failing node brings the "; failing: " lead-in and later ones a comma, so the
      // text stays empty when nothing failed.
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
      // The bytes go in unescaped, since the JSON writer does its own escaping.
      entry["content"] = reading.bytes;
      entry["truncated"] = reading.truncated;
    } else if (reading.state == NodeState::unreadable) {
      entry["error"] = reading.error;
    }
    entries.push_back(std::move(entry));
  }
  const std::string summary = std::string(complete ? "ok: " : "FAIL: ") + std::to_string(shown) +
                              " of " + std::to_string(nodes.size()) + " nodes read or write-only" +
                              failing;
  if (json) {
    // The key is "root" for status and "dir" otherwise, with null as its value when no root was
    // given.
    nlohmann::ordered_json document = {
        {status ? "root" : "dir", root ? nlohmann::ordered_json(*root) : nullptr},
        {"nodes", std::move(entries)},
        {"complete", complete}};
    if (status) {
      document["summary"] = summary;
    }
    out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  } else if (status) {
    out << "summary\t" << summary << '\n';
  }
  return complete;
}

}  // namespace vanto::ctl
