// SPDX-License-Identifier: Apache-2.0
#include "security_context.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace vanto::node_check {
namespace {

// Contexts are short; a longer label is read after asking for its size.
constexpr std::size_t usual_context_size = 256;

// The kernel ends a context with a zero byte, and attr/current with a newline.
SecurityContext trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) {
    text.pop_back();
  }
  return {std::move(text), 0};
}

}  // namespace

SecurityContext file_label(const std::string& path) {
  constexpr const char* attribute = "security.selinux";
  std::string value(usual_context_size, '\0');
  // A label that grows between the two calls is asked for once more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = getxattr(path.c_str(), attribute, value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return trimmed(std::move(value));
    }
    if (errno != ERANGE) {
      return {{}, errno};
    }
    const ssize_t needed = getxattr(path.c_str(), attribute, nullptr, 0);
    if (needed < 0) {
      return {{}, errno};
    }
    value.assign(static_cast<std::size_t>(needed), '\0');
  }
  return {{}, ERANGE};
}

SecurityContext process_domain() {
  const int fd = open("/proc/self/attr/current", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {{}, errno};
  }
  std::string text(usual_context_size, '\0');
  ssize_t size = 0;
  do {
    size = read(fd, text.data(), text.size());
  } while (size < 0 && errno == EINTR);
  const int error = errno;
  close(fd);
  if (size < 0) {
    return {{}, error};
  }
  text.resize(static_cast<std::size_t>(size));
  return trimmed(std::move(text));
}

bool means_no_label(int error) { return error == ENODATA || error == ENOTSUP; }

}  // namespace vanto::node_check
