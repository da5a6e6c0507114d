// SPDX-License-Identifier: Apache-2.0
#include "missing_node_hint.h"

namespace vanto {

std::string missing_node_hint(bool root_given) {
#if defined(__ANDROID__)
  (void)root_given;
  return {};
#else
  // The leading space lets the hint be appended straight to a message; empty adds nothing.
  return root_given ? std::string() : " (this is no device: --root DIR uses a sandbox)";
#endif
}

}  // namespace vanto
