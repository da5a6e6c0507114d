// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "zel_vanto_secure.h"

namespace {

TEST(NodeIndex, MapsEachCodeToItsNode) {
  const std::pair<std::int16_t, std::int16_t> table[] = {
      {38, 0}, {148, 1}, {44, 2}, {64, 3}, {23, 4}, {167, 5},
  };
  for (const auto& [code, index] : table) {
    EXPECT_EQ(get_sysfs_node_index(code), index) << "code " << code;
  }
}

TEST(NodeIndex, EveryOtherCodeIsMinusOne) {
  int known = 0;
  for (int code = INT16_MIN; code <= INT16_MAX; ++code) {
    const std::int16_t index = get_sysfs_node_index(static_cast<std::int16_t>(code));
    if (index != -1) {
      ++known;
      EXPECT_TRUE(code == 38 || code == 148 || code == 44 || code == 64 || code == 23 ||
                  code == 167)
          << "code " << code << " gave " << index;
    }
  }
  EXPECT_EQ(known, 6);
  for (const std::int16_t code : std::initializer_list<std::int16_t>{0, -1, 39, 149, 22, 168}) {
    EXPECT_EQ(get_sysfs_node_index(code), -1) << "code " << code;
  }
}

}  // namespace
