// SPDX-License-Identifier: Apache-2.0
#include "sandbox.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "node_root.h"

namespace vanto::ctl {
namespace {

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          char escape[sizeof "\\xFF"];
          (void)std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
        break;
    }
  }
  return out + "\"";
}

// The node's content as show prints it, or nothing when it cannot be read.
bool describe_node(const std::string& path, std::string& description) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error_number = errno;
    description = error_number == ENOENT
                      ? std::string("missing")
                      : "unreadable: " + std::string(std::generic_category().message(error_number));
    return false;
  }
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  description = quoted_text(content);
  return true;
}

}  // namespace

const char* starting_text(NodeKind kind) {
  switch (kind) {
    case NodeKind::gpu:
      return "60\n";
    case NodeKind::thread:
      return "0 0\n";
    case NodeKind::cpu_boost:
      break;
  }
  return "0\n";
}

void init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir) {
  for (const LibraryNode& node : nodes) {
    const std::filesystem::path path = path_under(dir, node.own_path);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      throw SandboxError("cannot create " + path.parent_path().string() + ": " + error.message());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
      throw SandboxError("cannot create " + path.string() + ": " +
                         std::generic_category().message(errno));
    }
    out << starting_text(node.kind);
    out.close();
    if (!out) {
      throw SandboxError("cannot write " + path.string());
    }
  }
}

bool show_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir,
                  std::ostream& out) {
  bool complete = true;
  for (const LibraryNode& node : nodes) {
    std::string description;
    complete = describe_node(path_under(dir, node.own_path), description) && complete;
    out << node.own_path << '\t' << description << '\n';
  }
  return complete;
}

}  // namespace vanto::ctl
