// SPDX-License-Identifier: Apache-2.0
// Sandbox devices for tests that run vanto-ctl: fresh directories, sandboxes
// that `vanto-ctl sandbox init` made, and a listing of every file in a tree to
// compare before and after a run.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "vanto_support/node_table.h"

namespace vanto::testing {

// The vanto-ctl under test.
const std::string& vanto_ctl();

// The node's own path, as the library's variable holds it at load.
std::string own_path(Node node);

// The text `sandbox init` gives the node.
std::string starting_text(Node node);

// Every file, directory and link under dir with what it holds or points to.
std::map<std::string, std::string> tree(const std::filesystem::path& dir);

// A fresh directory, removed with all it holds afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A directory that `vanto-ctl sandbox init` filled.
class Sandbox {
 public:
  Sandbox();

  [[nodiscard]] std::string dir() const { return temp_.path().string(); }
  [[nodiscard]] std::filesystem::path path(Node node) const { return dir() + own_path(node); }

  // The node's bytes, "link to TARGET" for a symlink; nothing when absent.
  [[nodiscard]] std::optional<std::string> read(Node node) const;

  // Replaces the node's bytes, or removes the file for nothing.
  void put(Node node, const std::optional<std::string>& text) const;

  // Runs vanto-ctl with --root pointing here.
  [[nodiscard]] ProgramRun ctl(const std::vector<std::string>& args) const;

 private:
  TempDir temp_;
};

}  // namespace vanto::testing
