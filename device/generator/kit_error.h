// SPDX-License-Identifier: Apache-2.0
// A fault in the kit's settings or in what the library says of its nodes: the
// generation stops and prints the message, which names what to change.
#pragma once

#include <stdexcept>

namespace vanto::kit {

class KitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vanto::kit
