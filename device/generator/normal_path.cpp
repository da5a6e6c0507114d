// SPDX-License-Identifier: Apache-2.0
#include "normal_path.h"

#include <algorithm>
#include <cstddef>

namespace vanto::kit {

bool is_normal_path(std::string_view path) {
  if (!path.starts_with('/')) {
    return false;
  }
  std::string_view rest = path.substr(1);
  for (;;) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view component = rest.substr(0, end);
    if (component.empty() || component == "." || component == "..") {
      return false;
    }
    const auto is_blank_or_control = [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte <= ' ' || byte == 0x7F;
    };
    if (std::any_of(component.begin(), component.end(), is_blank_or_control)) {
      return false;
    }
    if (end == rest.size()) {
      return true;
    }
    rest.remove_prefix(end + 1);
  }
}

}  // namespace vanto::kit
