// SPDX-License-Identifier: Apache-2.0
// A fault in the kit's settings or in what the library says of its nodes: the
// generation stops and prints the message, which names what to change.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vanto::kit {

// The pieces one after another. Appended, never inserted in front: g++ 12
// at -O3 warns falsely (-Wrestrict) on "literal" + std::string&&.
template <typename... Pieces>
[[nodiscard]] std::string joined(const Pieces&... pieces) {
  std::string text;
  (text.append(std::string_view(pieces)), ...);
  return text;
}

class KitError : public std::runtime_error {
 public:
  template <typename... Pieces>
  explicit KitError(const Pieces&... pieces) : std::runtime_error(joined(pieces...)) {}
};

// A fault of the settings file, said as the settings reader says its own:
// FILE:LINE: reason, or FILE: reason for the file as a whole.
class SettingsError : public KitError {
 public:
  using KitError::KitError;
};

}  // namespace vanto::kit
