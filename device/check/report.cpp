// SPDX-License-Identifier: Apache-2.0
#include "report.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vanto::node_check {
namespace {

// Permission bits in four octal digits, as chmod takes them.
std::string octal_mode(mode_t mode) {
  // Room for five digits and the closing zero byte. The mask drops the file type, so a regular
  // file's 0100660 prints as 0660.
  std::array<char, sizeof "07777"> digits{};
  (void)std::snprintf(digits.data(), digits.size(), "%04o", static_cast<unsigned>(mode & 07777U));
  return digits.data();
}

// What stands there when it is not a regular file.
const char* type_words(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a file";
}

std::string permission_field(const char* name, int error) {
  // Gives "write yes" for 0, or for EACCES "write no (Permission denied)".
  return std::string(name) + (error == 0 ? " yes" : " no (" + error_text(error) + ")");
}

std::string lookup_field(const NodeStatus& status) {
  // These two errors mean that some part of the path is not there, so the part that does exist is
  // worth showing. Others, such as EACCES, leave open whether the node exists, and it is not
  // called missing.
  if (status.lookup_error == ENOENT || status.lookup_error == ENOTDIR) {
    return "missing (" + error_text(status.lookup_error) + "; exists up to " + status.nearest + ")";
  }
  return "cannot be looked up (" + error_text(status.lookup_error) + ")";
}

std::string real_path_field(const NodeStatus& status) {
  if (status.real_path_error != 0) {
    return "real unknown (" + error_text(status.real_path_error) + ")";
  }
  return "real " + status.real_path + (status.outside_root ? " (outside the root)" : "");
}

std::string label_field(const SecurityContext& label) {
  if (label.error == 0) {
    return "label " + label.context;
  }
  // A file without a label is told apart from a label that could not be read. Neither makes the
  // node "NOT READY", since is_ready does not look at the label.
  if (means_no_label(label.error)) {
    return "label none (no security.selinux attribute)";
  }
  return "label unknown (" + error_text(label.error) + ")";
}

}  // namespace

// strerror rather than std::generic_category(): a virtual call into the C++
// library, which is linked in without CFI type information, would fail a CFI
// check. The program runs on one thread.
std::string error_text(int error) {
  // The text is copied into the returned string at once, because a later strerror call may
  // overwrite its buffer.
  return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}

std::string node_line(const LibraryNode& node, const NodeStatus& status) {
  std::string line =
      node.variable + '\t' + node.path + '\t' + (is_ready(status) ? "ready" : "NOT READY") + '\t';
  // After a failed lookup the owner, mode and label were never filled in, so the line must end
  // here rather than print their defaults.
  if (status.lookup_error != 0) {
    return line + lookup_field(status);
  }
  line += real_path_field(status) + "\towner " + std::to_string(status.owner) + ':' +
          std::to_string(status.group) + "\tmode " + octal_mode(status.mode) + '\t' +
          label_field(status.label);
  // examine_node asks about access only for regular files. For anything else write_error is still
  // 0 and would read as "write yes", so the type is printed instead.
  if (!S_ISREG(status.mode)) {
    return line + '\t' + type_words(status.mode) + ", not a regular file";
  }
  line += '\t' + permission_field("write", status.write_error);
  // Holds a value only when the node was examined with needs_read, so other nodes get no read
  // field.
  if (status.read_error) {
    line += '\t' + permission_field("read", *status.read_error);
  }
  return line;
}

std::string null_node_line(const LibraryNode& node) {
  return node.variable + "\t(null)\tNOT READY\tthe variable holds no path";
}

std::string process_line(uid_t user, gid_t group, const SecurityContext& domain) {
  std::string line = "process\tuser " + std::to_string(user) + ':' + std::to_string(group) + '\t';
  if (domain.error != 0) {
    return line + "domain unknown (/proc/self/attr/current: " + error_text(domain.error) + ")";
  }
  if (domain.context.empty()) {
    return line + "domain unknown (/proc/self/attr/current is empty)";
  }
  return line + "domain " + domain.context;
}

std::string summary_line(std::size_t node_count, const std::vector<std::string>& not_ready) {
  // The subtraction is unsigned: not_ready may hold no more names than node_count, or the result
  // wraps round to a huge number.
  std::string line = "summary\t" + std::to_string(node_count - not_ready.size()) + " of " +
                     std::to_string(node_count) + " nodes ready";
  for (std::size_t at = 0; at < not_ready.size(); ++at) {
    // The first name brings the heading and later ones a comma, as in "; not ready: a, b"; with no
    // names the line ends after "ready".
    line += (at == 0 ? "; not ready: " : ", ") + not_ready.at(at);
  }
  return line;
}

}  // namespace vanto::node_check
