// SPDX-License-Identifier: Apache-2.0
#include "sandbox_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vanto::testing {

namespace fs = std::filesystem;

// Builds throwaway sandboxes by running the tool's own `sandbox init`, then lets tests look at and
// change the node files behind the tool's back. A Sandbox's TempDir exists before its constructor
// runs the tool and is removed with the Sandbox. read and put go straight to the files, while ctl
// runs the tool with --root on the same directory.
const std::string& vanto_ctl() {
  static const std::string program = VANTO_CTL;
  return program;
}

std::string own_path(Node node) { return path_variable(node); }

std::string starting_text(Node node) {
  switch (node) {
    case Node::gpu_boost:
      return "60\n";
    case Node::high_cpu_util_boost:
    case Node::low_latency_boost:
    case Node::thread_pipeline:
      return "0 0\n";
    default:
      return "0\n";
  }
}

std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Links are tested first because is_regular_file and is_directory follow them and would list
    // the target instead. Opening only regular files keeps a FIFO from blocking the listing.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      entries[name] = "file " + std::string{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    } else {
      entries[name] = entry.is_directory() ? "directory" : "other";
    }
  }
  return entries;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vanto-ctl-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

Sandbox::Sandbox() {
  const ProgramRun init = run_program(vanto_ctl(), {"sandbox", "init", dir()});
  if (init.exit_status != 0) {
    throw std::runtime_error("sandbox init failed: " + init.err);
  }
}

std::optional<std::string> Sandbox::read(Node node) const {
  // Opening the path would follow the link and return its target's bytes, or report a dangling
  // link as absent.
  if (fs::is_symlink(path(node))) {
    return "link to " + fs::read_symlink(path(node)).string();
  }
  std::ifstream in(path(node), std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Sandbox::put(Node node, const std::optional<std::string>& text) const {
  // Removing first means a symlink or hard link at the node is replaced, never written through. An
  // empty string then leaves an empty file, nullopt no file.
  fs::remove(path(node));
  if (text) {
    std::ofstream(path(node), std::ios::binary) << *text;
  }
}

ProgramRun Sandbox::ctl(const std::vector<std::string>& args) const {
  std::vector<std::string> all{"--root", dir()};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(vanto_ctl(), all);
}

}  // namespace vanto::testing
