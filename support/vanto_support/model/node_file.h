// SPDX-License-Identifier: Apache-2.0
// What a node file holds after the library writes to it.
#pragma once

#include <string>
#include <string_view>

namespace vanto::model {

// The write opens the file without truncating it and lays its bytes over the
// first ones, so a shorter text keeps the tail of a longer earlier one.
inline std::string after_write(std::string held, std::string_view written) {
  if (held.size() < written.size()) {
    held.resize(written.size());
  }
  return held.replace(0, written.size(), written);
}

}  // namespace vanto::model
