// SPDX-License-Identifier: Apache-2.0
#include "vanto_ctl_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "vanto_support/model/stamps.h"

namespace vanto::testing {
namespace {

namespace fs = std::filesystem;

// A kernel file that this process, root as it may be, cannot open with flags;
// nothing where the system has none.
std::optional<std::string> kernel_file_refusing(int flags,
                                                const std::vector<std::string>& candidates) {
  // The candidates are tried in order and the first one refused is returned, so a system that
  // lacks one of them can still supply another.
  for (const std::string& candidate : candidates) {
    const int fd = open(candidate.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) {
      // The open succeeded, so this file does not refuse the flags here; the descriptor is closed
      // before the next candidate is tried.
      close(fd);
      continue;
    }
    // Only EACCES counts as a refusal. A path that does not exist fails with ENOENT and is passed
    // over.
    if (errno == EACCES) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Each node's bytes as read (nothing for no file) against its text at boot or
// the first entry listed for it.
void expect_node_texts(const std::function<std::optional<std::string>(Node)>& read,
                       const std::vector<NodeText>& changed) {
  for (const Node node : all_nodes) {
    // The search stops at the first match, so when a node is listed twice the earlier entry
    // decides and the later one is ignored.
    const auto listed = std::find_if(changed.begin(), changed.end(),
                                     [node](const NodeText& entry) { return entry.node == node; });
    // A listed entry whose text is nothing stays nothing here, which means that no file is
    // expected; it does not fall back to the text at boot.
    const std::optional<std::string> expected =
        listed != changed.end() ? listed->text : std::optional<std::string>(boot_text(node));
    // EXPECT rather than ASSERT, so one wrong node does not hide the others; the path tells which
    // node failed.
    EXPECT_EQ(read(node), expected) << own_path(node);
  }
}

}  // namespace

bool device_node_here(Node node) { return access(own_path(node).c_str(), F_OK) == 0; }

bool setpriv_switches_users() {
  // Exit status 0 needs both that setpriv knows these options and that this process may set the
  // ids, since `true` itself cannot fail. An unprivileged user therefore gets false even with
  // util-linux's setpriv.
  return run_program("setpriv", {"--reuid=0", "--regid=0", "--clear-groups", "--", "true"})
             .exit_status == 0;
}

std::string stale(std::uint16_t payload) {
  // Room for "0x", eight digits and the terminating NUL: 11 bytes.
  char text[sizeof "0x12345678"];
  (void)std::snprintf(
      text, sizeof text, "0x%08X",
      static_cast<std::uint32_t>(model::mint_at_tick(model::never_fresh_tick, payload)));
  return text;
}

std::size_t line_count(const std::string& text) {
  // Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound is <= so that a trailing separator yields a last empty part: "a|" gives "a" and "",
  // and an empty text gives one empty part.
  while (start <= text.size()) {
    // Without a further separator find returns npos, which min clamps to the size. For "a|b" the
    // ends are 1 and 3, and start then becomes 4, past the size of 3, which ends the loop.
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::optional<std::string> line_starting(const std::string& out, const std::string& prefix) {
  for (const std::string& line : split(out, '\n')) {
    // With position 0, rfind can match only at the start of the line.
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return std::nullopt;
}

std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Links are asked about first because is_regular_file and is_directory follow them, and a link
    // would be recorded as its target.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      // The "file " prefix keeps an empty file distinct from the other kinds of entry.
      entries[name] = "file " + std::string{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
    } else {
      entries[name] = entry.is_directory() ? "directory" : "other";
    }
  }
  return entries;
}

std::optional<std::string> read_only_kernel_file() {
  return kernel_file_refusing(O_WRONLY, {"/proc/sys/kernel/osrelease", "/sys/kernel/uevent_seqnum",
                                         "/sys/devices/system/cpu/online"});
}

std::optional<std::string> write_only_kernel_file() {
  return kernel_file_refusing(O_RDONLY, {"/sys/bus/platform/uevent", "/sys/bus/cpu/uevent"});
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
  // name only after the call.
  std::string pattern = (fs::temp_directory_path() / "vanto-ctl-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

Sandbox::Sandbox() {
  // temp_ is built before this body runs, so dir() already exists. If the body throws, temp_ is
  // still destroyed and removes the directory.
  const ProgramRun init = run_program(vanto_ctl, {"sandbox", "init", dir()});
  if (init.exit_status != 0) {
    throw std::runtime_error("sandbox init failed: " + init.err);
  }
}

std::optional<std::string> Sandbox::read(Node node) const {
  // Checked before opening, because the stream would follow the link and return the target's
  // bytes.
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
  // Removing first means that a link at the node is replaced, not written through. An absent file
  // is no error here, but a directory is removed only when empty.
  fs::remove(path(node));
  // An empty string still makes an empty file; only nothing leaves the node absent.
  if (text) {
    std::ofstream(path(node), std::ios::binary) << *text;
  }
}

ProgramRun Sandbox::ctl(const std::vector<std::string>& args) const {
  std::vector<std::string> all{"--root", dir()};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(vanto_ctl, all);
}

NodeSetup missing(Node node) { return {node, Stand::text, std::nullopt}; }
NodeSetup holding(Node node, std::string text) { return {node, Stand::text, std::move(text)}; }
NodeSetup directory_at(Node node) { return {node, Stand::directory, std::nullopt}; }
NodeSetup fifo_at(Node node) { return {node, Stand::fifo, std::nullopt}; }
NodeSetup link_at(Node node, std::string target) { return {node, Stand::link, std::move(target)}; }

void set_up(const Sandbox& sandbox, const std::vector<NodeSetup>& setups) {
  for (const NodeSetup& setup : setups) {
    switch (setup.stand) {
      case Stand::text:
        sandbox.put(setup.node, setup.text);
        break;
      case Stand::directory:
        // The node is cleared first, since neither a directory, a fifo nor a link can be made over
        // an existing file.
        sandbox.put(setup.node, std::nullopt);
        fs::create_directory(sandbox.path(setup.node));
        break;
      case Stand::fifo:
        sandbox.put(setup.node, std::nullopt);
        if (mkfifo(sandbox.path(setup.node).c_str(), 0644) != 0) {
          throw std::runtime_error("mkfifo failed");
        }
        break;
      case Stand::link:
        sandbox.put(setup.node, std::nullopt);
        // A link setup must carry its target, as link_at gives it, because the optional is
        // dereferenced unchecked. The target itself need not exist.
        fs::create_symlink(*setup.text, sandbox.path(setup.node));
        break;
    }
  }
}

void expect_nodes(const Sandbox& sandbox, const std::vector<NodeText>& changed) {
  expect_node_texts([&sandbox](Node node) { return sandbox.read(node); }, changed);
}

void expect_nodes(const ServiceSandbox& sandbox, const std::vector<NodeText>& changed) {
  expect_node_texts(
      [&sandbox](Node node) -> std::optional<std::string> {
        // An absent node is settled here, so that it compares equal to an entry with no text and
        // read() is called only for a node that exists.
        if (!fs::exists(sandbox.node_path(node))) {
          return std::nullopt;
        }
        return sandbox.read(node);
      },
      changed);
}

}  // namespace vanto::testing
