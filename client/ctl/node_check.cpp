// SPDX-License-Identifier: Apache-2.0
#include "node_check.h"

#include <fcntl.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "file_descriptor.h"
#include "vanto_rules/gpu_text.h"
#include "vanto_rules/node_index.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

std::optional<int> open_error_for_writing(const std::string& path) {
  // Non-blocking: a path that became a FIFO since it was looked at must not
  // hang the check. Nothing is ever written to the descriptor.
  const FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_open()) {
    return errno;
  }
  return std::nullopt;
}

NodeCheck check_node(const LibraryNode& node, const std::string& path) {
  NodeCheck check;
  check.node = &node;
  check.path = path;
  check.type = node_type(path);
  if (check.type.state != NodeState::file) {
    return check;
  }
  check.open_error = open_error_for_writing(path);
  const bool is_gpu_boost_node = node.index == rules::NodeIndex::gpu_boost;
  if (is_gpu_boost_node) {
    // What the capture's one read gives, with the number it takes from it.
    check.reading = read_node(path, rules::capture_read_size);
    std::int32_t number = 0;
    if (check.reading->state == NodeState::file &&
        rules::captured_number(check.reading->bytes, number)) {
      check.number = number;
    }
  }
  check.ok = !check.open_error && (!is_gpu_boost_node || check.number.has_value());
  return check;
}

bool fresh_stamp_passes(const Library& library) {
  constexpr std::uint16_t payload = 0x2A;
  // A second try, so that a preemption longer than the window between minting
  // and checking is not reported as a mismatch.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (library.get_tid(zel_vanto_secure_mint(payload)) == payload) {
      return true;
    }
  }
  return false;
}

// What was found wrong with a node, in words; empty when nothing was.
std::string node_problem(const NodeCheck& check) {
  switch (check.type.state) {
    case NodeState::file:
      break;
    case NodeState::missing:
      return "missing";
    case NodeState::unreadable:
      return "cannot be looked up: " + error_text(check.type.error_number);
    default:
      return std::string(state_words(check.type.state)) + ", not a regular file as a node is";
  }
  if (check.open_error) {
    return "cannot be opened for writing: " + error_text(*check.open_error);
  }
  if (check.reading && check.reading->state != NodeState::file) {
    return "opens for writing, but cannot be read: " + describe(*check.reading) +
           "; the capture would fail";
  }
  if (check.reading && !check.number) {
    return "opens for writing, but reads " + describe(*check.reading) +
           ", which is not a number: the capture would fail";
  }
  return {};
}

std::string node_findings(const NodeCheck& check) {
  std::string findings = "opens for writing";
  if (check.reading && check.number) {
    findings +=
        ", reads " + describe(*check.reading) + ", the number " + std::to_string(*check.number);
  }
  return findings;
}

std::string stamp_line(const CheckReport& report) {
  if (report.stamp_passes) {
    return "ok: a fresh stamp of this build passes the library's get_tid";
  }
  return std::string("FAIL: a fresh stamp of this build fails the library's get_tid: ") +
         (report.key_code_matches
              ? "the library's stamp timing differs from this build's"
              : "the library checks another access constant than this build mints with");
}

}  // namespace

CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes) {
  CheckReport report;
  report.ok = true;
  for (const LibraryNode& node : nodes) {
    const char* const path = *node.variable;
    report.nodes.push_back(check_node(node, path != nullptr ? path : ""));
    report.ok = report.ok && report.nodes.back().ok;
  }
  report.stamp_passes = fresh_stamp_passes(library);
  report.key_code_matches = *library.key_code == VANTO_ACCESS_CONSTANT;
  report.ok = report.ok && report.stamp_passes;
  return report;
}

void print_check(const CheckReport& report, std::ostream& out) {
  for (const NodeCheck& check : report.nodes) {
    out << check.node->own_path << '\t'
        << (check.ok ? "ok: " + node_findings(check) : "FAIL: " + node_problem(check)) << '\n';
  }
  out << "stamp\t" << stamp_line(report) << '\n';
}

void print_check_json(const CheckReport& report, std::ostream& out) {
  nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
  for (const NodeCheck& check : report.nodes) {
    nlohmann::ordered_json entry = {
        {"node", check.node->own_path},
        {"path", check.path},
        {"type", state_name(check.type.state)},
        {"exists", check.type.state != NodeState::missing},
        {"opens_for_writing", check.type.state == NodeState::file && !check.open_error},
        {"ok", check.ok},
    };
    if (!check.ok) {
      entry["problem"] = node_problem(check);
    }
    if (check.reading) {
      entry["reads"] = check.reading->state == NodeState::file;
      if (check.reading->state == NodeState::file) {
        entry["text"] = check.reading->bytes;
      }
      entry["number"] =
          check.number ? nlohmann::ordered_json(*check.number) : nlohmann::ordered_json(nullptr);
    }
    nodes.push_back(std::move(entry));
  }
  const nlohmann::ordered_json document = {
      {"nodes", std::move(nodes)},
      {"stamp", {{"passes", report.stamp_passes}, {"key_code_matches", report.key_code_matches}}},
      {"ok", report.ok},
  };
  out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace vanto::ctl
