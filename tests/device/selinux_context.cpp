// SPDX-License-Identifier: Apache-2.0
#include "selinux_context.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>

namespace vanto::device {
namespace {

constexpr const char* label_attribute = "security.selinux";

// The kernel gives a context with the NUL that ends it, or without.
std::string without_nul(const char* text, std::size_t length) {
  // Built from the length, as the text may have no NUL to stop at.
  std::string context(text, length);
  // The empty check must come first: back() on an empty string is undefined.
  while (!context.empty() && context.back() == '\0') {
    context.pop_back();
  }
  return context;
}

// Takes getxattr or lgetxattr, which share a signature and differ only in following a final link.
template <typename Getter>
std::string label_by(Getter get, const std::string& path) {
  // A label longer than this makes the call fail with ERANGE, which gives an empty string like
  // other failures.
  std::array<char, 256> value{};
  const ssize_t length = get(path.c_str(), label_attribute, value.data(), value.size());
  return length < 0 ? "" : without_nul(value.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string file_label(const std::string& path) { return label_by(getxattr, path); }

std::string link_label(const std::string& path) { return label_by(lgetxattr, path); }

std::string own_context() {
  std::ifstream current("/proc/self/attr/current");
  // If the file cannot be opened, the text is empty.
  const std::string text((std::istreambuf_iterator<char>(current)),
                         std::istreambuf_iterator<char>());
  return without_nul(text.data(), text.size());
}

}  // namespace vanto::device
