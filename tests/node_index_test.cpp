// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "vanto_support/model/node_codes.h"
#include "zel_vanto_secure.h"

namespace {

namespace model = vanto::model;

// Gives the model's enumerator the 16-bit type that get_sysfs_node_index returns, so the two
// compare and print as numbers.
std::int16_t index_number(model::NodeIndex index) { return static_cast<std::int16_t>(index); }

TEST(NodeIndex, MapsEachCodeToItsNode) {
  for (const model::NodeCode& node : model::node_codes) {
    EXPECT_EQ(get_sysfs_node_index(node.code), index_number(node.index)) << node.name;
  }
}

TEST(NodeIndex, EveryOtherCodeIsMinusOne) {
  int known = 0;
  // The counter is an int because a 16-bit one could never exceed INT16_MAX and the loop would not
  // end.
  for (int code = INT16_MIN; code <= INT16_MAX; ++code) {
    const auto node_code = static_cast<std::int16_t>(code);
    const std::int16_t index = get_sysfs_node_index(node_code);
    known += index != -1 ? 1 : 0;
    EXPECT_EQ(index, index_number(model::node_index_of(node_code))) << "code " << code;
  }
  // Six is written out, not taken from the table, so a code added to both the model and the
  // library still fails here.
  EXPECT_EQ(known, 6);
  // These literals do not go through the model, so they hold even if model and library share a
  // mistake.
  for (const std::int16_t code : std::initializer_list<std::int16_t>{0, -1, 39, 149, 22, 168}) {
    EXPECT_EQ(get_sysfs_node_index(code), -1) << "code " << code;
  }
}

// The header's named codes and indexes are the table's.
TEST(NodeIndex, HeaderConstantsNameTheTable) {
  // Pairs are matched to the table by position, so they must keep its order. The array takes its
  // size from the table: an extra pair does not compile, and a missing one is left as {0, 0}.
  const std::array<std::pair<int, int>, model::node_codes.size()> codes_and_indexes = {{
      {ZEL_VANTO_SECURE_CODE_CPU_BOOST, ZEL_VANTO_SECURE_INDEX_CPU_BOOST},
      {ZEL_VANTO_SECURE_CODE_GPU_BOOST, ZEL_VANTO_SECURE_INDEX_GPU_BOOST},
      {ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST, ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST},
      {ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST, ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST},
      {ZEL_VANTO_SECURE_CODE_NO_NODE, ZEL_VANTO_SECURE_INDEX_NO_NODE},
      {ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE, ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE},
  }};
  for (std::size_t i = 0; i < codes_and_indexes.size(); ++i) {
    const model::NodeCode& node = model::node_codes.at(i);
    EXPECT_EQ(codes_and_indexes.at(i).first, node.code) << node.name;
    EXPECT_EQ(codes_and_indexes.at(i).second, index_number(node.index)) << node.name;
  }
  // The result for an unknown code has no row in the table, so it is compared on its own.
  EXPECT_EQ(ZEL_VANTO_SECURE_INDEX_NO_SUCH_NODE, index_number(model::NodeIndex::no_such_node));
}

}  // namespace
