// SPDX-License-Identifier: Apache-2.0
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "escaped_text.h"
#include "file_descriptor.h"
#include "node_reading.h"
#include "vanto_rules/node_table.h"

namespace vanto::ctl {
namespace {

// The file in a sandbox's top directory that marks it as one.
constexpr const char* sandbox_marker = ".vanto-sandbox";
constexpr mode_t directory_mode = 0755;
constexpr mode_t file_mode = 0644;
constexpr const char* marker_text = "A sandbox device of zel-vanto-secure, made by vanto-ctl.\n";

[[noreturn]] void fail(const std::string& what, const std::string& path, int error_number) {
  throw std::runtime_error(what + " " + shown_word(path) + ": " + error_text(error_number));
}

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Only a regular file marks a sandbox: a directory or a symlink by that name
// may stand in any directory.
bool holds_marker(int dir) {
  struct stat status {};
  return fstatat(dir, sandbox_marker, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// Whether the directory has an entry besides . and ..; nothing, with errno
// set, when it cannot be read.
std::optional<bool> holds_entries(int dir) {
  // A description of its own, so that reading it moves no other's offset.
  const int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) {
    return std::nullopt;
  }
  DIR* const stream = fdopendir(own);
  if (stream == nullptr) {
    const int error_number = errno;
    (void)close(own);
    errno = error_number;
    return std::nullopt;
  }
  bool found = false;
  errno = 0;
  // The stream is this call's own, which is all that readdir asks.
  while (const dirent* const entry = readdir(stream)) {  // NOLINT(concurrency-mt-unsafe)
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = true;
      break;
    }
  }
  const int error_number = errno;
  (void)closedir(stream);
  if (!found && error_number != 0) {
    errno = error_number;
    return std::nullopt;
  }
  return found;
}

bool is_symlink_at(int parent, const std::string& name) {
  struct stat status {};
  return fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

bool is_root_directory(int fd) {
  struct stat opened {};
  struct stat root {};
  return fstat(fd, &opened) == 0 && stat("/", &root) == 0 && opened.st_dev == root.st_dev &&
         opened.st_ino == root.st_ino;
}

std::string root_refusal(const std::string& dir) {
  return "refusing " + shown_word(dir) + ": a sandbox there would be the device's own nodes";
}

std::string symlink_refusal(const std::string& dir) {
  return shown_word(dir) +
         " is a symlink, which sandbox init never follows: name the directory itself";
}

// Why the opened directory dir must not become a sandbox, or nothing: it is
// the root directory, or it holds something but no marker.
std::string contents_refusal(int fd, const std::string& dir) {
  if (is_root_directory(fd)) {
    return root_refusal(dir);
  }
  const std::optional<bool> has_entries = holds_entries(fd);
  if (!has_entries) {
    return "cannot look into " + shown_word(dir) + ": " + error_text(errno);
  }
  if (*has_entries && !holds_marker(fd)) {
    return shown_word(dir) + " is not empty and is no sandbox (it has no " + sandbox_marker +
           " file): name a new or empty directory";
  }
  return {};
}

// dir without the slashes that end it, which would make a symlink there be
// followed; "/" stays as it is.
std::string without_trailing_slashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') {
    dir.pop_back();
  }
  return dir;
}

void write_text(const FileDescriptor& fd, const char* text, const std::string& path) {
  const std::size_t length = std::strlen(text);
  const ssize_t written = write(fd.get(), text, length);
  if (written < 0) {
    fail("cannot write", path, errno);
  }
  if (static_cast<std::size_t>(written) != length) {
    throw std::runtime_error("cannot write " + shown_word(path) + ": the write was cut short");
  }
}

// A new file at name under parent, which must not exist yet.
void create_file(int parent, const std::string& name, const char* text, const std::string& path) {
  const FileDescriptor fd(openat(parent, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode));
  if (!fd.is_open()) {
    fail("cannot create", path, errno);
  }
  write_text(fd, text, path);
}

// The directory name under parent, made when it is missing; a symlink there is
// refused, never followed.
FileDescriptor enter_directory(int parent, const std::string& name, const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileDescriptor fd(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.is_open()) {
      return fd;
    }
    const int error_number = errno;
    if (error_number == ELOOP || is_symlink_at(parent, name)) {
      throw std::runtime_error("cannot create nodes under " + shown_word(path) +
                               ": it is a symlink, which sandbox init never follows");
    }
    if (error_number != ENOENT) {
      fail("cannot enter", path, error_number);
    }
    if (mkdirat(parent, name.c_str(), directory_mode) != 0 && errno != EEXIST) {
      fail("cannot create", path, errno);
    }
  }
  fail("cannot enter", path, ENOENT);
}

// The text a node holds in a new sandbox: a percentage and a newline for the
// GPU, "0\n" for a CPU boost, "0 0\n" (no thread, nothing set) for a thread node.
const char* starting_text(rules::NodeIndex node) {
  if (node == rules::NodeIndex::gpu_boost) {
    return "60\n";
  }
  return rules::is_thread_node(node) ? "0 0\n" : "0\n";
}

enum class NodeAction { created, reset, kept };

// Puts the node's starting text at name under parent, or leaves what is there.
NodeAction place_node(int parent, const std::string& name, const char* text,
                      const std::string& path, bool reset) {
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) {
      fail("cannot look at", path, errno);
    }
    create_file(parent, name, text, path);
    return NodeAction::created;
  }
  if (!reset) {
    return NodeAction::kept;
  }
  if (S_ISDIR(status.st_mode)) {
    throw std::runtime_error("cannot reset " + shown_word(path) + ": it is a directory");
  }
  if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
    // A symlink, FIFO or device is replaced by a file, never written through;
    // so is a file with another link, which may stand outside the sandbox.
    if (unlinkat(parent, name.c_str(), 0) != 0) {
      fail("cannot replace", path, errno);
    }
    create_file(parent, name, text, path);
    return NodeAction::reset;
  }
  const FileDescriptor fd(
      openat(parent, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.is_open()) {
    fail("cannot reset", path, errno);
  }
  write_text(fd, text, path);
  return NodeAction::reset;
}

NodeAction init_node(int sandbox, const LibraryNode& node, const std::string& dir, bool reset) {
  const std::filesystem::path own =
      std::filesystem::path(without_trailing_slashes(node.own_path)).relative_path();
  if (own.empty()) {
    throw std::runtime_error("the library names a node with an empty path");
  }
  std::string path = dir;
  FileDescriptor current(fcntl(sandbox, F_DUPFD_CLOEXEC, 0));
  if (!current.is_open()) {
    fail("cannot enter", dir, errno);
  }
  for (const std::filesystem::path& part : own.parent_path()) {
    if (!part.empty()) {
      // Appended piece by piece: g++ 12 at -O3 warns falsely on "/" + part.
      path += '/';
      path += part.string();
      current = enter_directory(current.get(), part.string(), path);
    }
  }
  path += '/';
  path += own.filename().string();
  return place_node(current.get(), own.filename().string(), starting_text(node.index), path, reset);
}

// Opens dir, the sandbox's own directory, making it where it is new. The
// directories above it are taken as given; dir itself is never followed if it
// is a symlink, and what is done under it goes through the descriptor.
FileDescriptor open_sandbox_directory(const std::string& dir) {
  const std::filesystem::path own = without_trailing_slashes(dir);
  const std::string name = own.filename().string();
  if (name.empty() || name == "." || name == "..") {
    // A name that is no entry of its own ("/", "a/.."): there is nothing to make.
    FileDescriptor fd(open(own.c_str(), directory_flags));
    if (!fd.is_open()) {
      fail("cannot open", dir, errno);
    }
    return fd;
  }
  const std::filesystem::path parent = own.has_parent_path() ? own.parent_path() : ".";
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    throw std::runtime_error("cannot create " + shown_word(dir) + ": " + error.message());
  }
  const FileDescriptor above(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!above.is_open()) {
    fail("cannot open", parent.string(), errno);
  }
  if (mkdirat(above.get(), name.c_str(), directory_mode) != 0 && errno != EEXIST) {
    fail("cannot create", dir, errno);
  }
  FileDescriptor fd(openat(above.get(), name.c_str(), directory_flags));
  if (!fd.is_open()) {
    const int error_number = errno;
    if (is_symlink_at(above.get(), name)) {
      throw std::runtime_error(symlink_refusal(dir));
    }
    fail("cannot open", dir, error_number);
  }
  return fd;
}

}  // namespace

std::string sandbox_refusal(const std::string& dir) {
  if (dir.empty()) {
    return "the sandbox directory is empty, which would mean the real nodes";
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(dir, error);
  if (!error && resolved == resolved.root_path()) {
    return root_refusal(dir);
  }
  const std::string own = without_trailing_slashes(dir);
  struct stat status {};
  if (lstat(own.c_str(), &status) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR) {
      return {};
    }
    return "cannot look at " + shown_word(dir) + ": " + error_text(error_number);
  }
  if (S_ISLNK(status.st_mode)) {
    return symlink_refusal(dir);
  }
  if (!S_ISDIR(status.st_mode)) {
    return shown_word(dir) + " is not a directory";
  }
  const FileDescriptor fd(open(own.c_str(), directory_flags));
  if (!fd.is_open()) {
    return "cannot look into " + shown_word(dir) + ": " + error_text(errno);
  }
  return contents_refusal(fd.get(), dir);
}

std::string init_sandbox(const std::vector<LibraryNode>& nodes, const std::string& dir,
                         bool reset) {
  // Decided again on the directory opened: what the command line saw may
  // have been replaced since, or made by an earlier step of the run.
  const FileDescriptor sandbox = open_sandbox_directory(dir);
  if (const std::string refusal = contents_refusal(sandbox.get(), dir); !refusal.empty()) {
    throw std::runtime_error(refusal);
  }
  if (!holds_marker(sandbox.get())) {
    create_file(sandbox.get(), sandbox_marker, marker_text, dir + "/" + sandbox_marker);
  }

  std::array<std::size_t, 3> counts{};  // by NodeAction
  for (const LibraryNode& node : nodes) {
    ++counts.at(static_cast<std::size_t>(init_node(sandbox.get(), node, dir, reset)));
  }
  constexpr std::array<const char*, 3> told{"created", "reset to their starting texts",
                                            "kept as they were (--reset starts them over)"};
  std::string line = "sandbox " + shown_word(dir) + ":";
  const char* separator = " ";
  for (std::size_t action = 0; action < counts.size(); ++action) {
    if (const std::size_t count = counts.at(action); count > 0) {
      line.append(separator).append(std::to_string(count));
      line.append(count == 1 ? " node " : " nodes ").append(told.at(action));
      separator = ", ";
    }
  }
  return line;
}

}  // namespace vanto::ctl
