// SPDX-License-Identifier: Apache-2.0
#include "kit_expectation.h"

#include <algorithm>
#include <array>

// A build that does not generate the kit's files (the platform's) compiles in
// no rows.
#if __has_include("kit_node_table.h")
#include "kit_node_table.h"
#else
namespace vanto::node_check {
inline constexpr std::array<KitExpectation, 0> kit_node_table{};
}  // namespace vanto::node_check
#endif

namespace vanto::node_check {

const KitExpectation* kit_expectation(std::string_view own_path) {
  const auto* const found = std::ranges::find(kit_node_table, own_path, &KitExpectation::path);
  return found == kit_node_table.end() ? nullptr : &*found;
}

}  // namespace vanto::node_check
