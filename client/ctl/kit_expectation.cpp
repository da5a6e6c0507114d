// SPDX-License-Identifier: Apache-2.0
#include "kit_expectation.h"

#include <algorithm>

#include "kit_node_table.h"

namespace vanto::ctl {

// Searches the compiled-in rows for an exact path match and returns a pointer into that table, not
// a copy.
const KitExpectation* kit_expectation(std::string_view own_path) {
  const auto* const found = std::ranges::find(kit_node_table, own_path, &KitExpectation::path);
  return found == kit_node_table.end() ? nullptr : &*found;
}

}  // namespace vanto::ctl
