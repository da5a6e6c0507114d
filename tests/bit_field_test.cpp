// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "vanto_support/model/bit_field.h"
#include "zel_vanto_secure.h"

namespace {

namespace model = vanto::model;

// Compares g with a table of fixed results, with model::g_by_formula over a grid of values and
// shifts, and with fixed results where the formula does not apply. The formula returns an empty
// optional outside its domain, and the grid test skips those pairs. The wrapping test covers such
// inputs with literals instead.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

struct Example {
  std::int32_t value;
  std::int32_t shift;
  std::int32_t result;
};

TEST(BitField, Examples) {
  const Example examples[] = {
      {0, 0, 0},
      {0, 5, 0},
      {0, -1, 0},
      {7, 32, 0},
      {-1, 32, 0},
      {13, 64, 0},
      {13, int_max, 0},
      {13, 0, 5},
      {13, 1, 2},
      {13, 3, 0},
      {1, 0, 0},
      {-1, 0, 2147483647},
      {int_min, 0, 0},
      {-1, -1, -2},
      {1, 2, -1073741824},
      {13, -32, 5},
      {13, -31, 2},
      {6, -1, -8},
      {int_max, 0, 1073741823},
      {-1, 31, -2},
  };
  for (const auto& [value, shift, result] : examples) {
    EXPECT_EQ(g(value, shift), result) << "g(" << value << ", " << shift << ")";
    // An empty optional never equals a number, so each row of the table must lie inside the
    // formula's domain.
    EXPECT_EQ(model::g_by_formula(value, shift), result) << "the formula, as the fuzzer has it";
  }
}

TEST(BitField, MatchesTheFormulaOverItsDomain) {
  const std::int32_t values[] = {1,           2,           3,      5,      13,      100,
                                 0x1234,      0x7FFF,      0x8000, 0xFFFF, 0x10000, 0x55555555,
                                 0x40000000,  int_max,     -1,     -2,     -13,     -0x8000,
                                 -0x55555555, int_min + 1, int_min};
  int checked = 0;
  for (const std::int32_t value : values) {
    for (std::int32_t shift = -100; shift <= 40; ++shift) {
      const auto expected = model::g_by_formula(value, shift);
      if (expected) {
        ++checked;
        EXPECT_EQ(g(value, shift), *expected) << "g(" << value << ", " << shift << ")";
      }
    }
    // Shifts at the ends of the 32-bit range, which the loop above does not reach; these are not
    // counted in checked.
    for (const std::int32_t shift : {int_min, int_min + 1, -65, int_max - 1, int_max}) {
      const auto expected = model::g_by_formula(value, shift);
      if (expected) {
        EXPECT_EQ(g(value, shift), *expected) << "g(" << value << ", " << shift << ")";
      }
    }
  }
  // The grid has 21 values times 141 shifts, 2961 pairs. Requiring more than 2000 keeps the test
  // from passing because the formula returned nothing for most of them.
  EXPECT_GT(checked, 2000);
}

TEST(BitField, OverflowingInputsWrapAround) {
  // Outside the formula's domain the 32-bit arithmetic wraps. g(1, 1) is
  // 0 - 2^31; for g(13, INT_MIN), top - shift wraps to 2^31 + 3, which is 3
  // modulo 32, as for any other shift that is 0 modulo 32.
  EXPECT_EQ(g(1, 1), int_min);
  EXPECT_EQ(g(0x40000000, 31), int_min);
  EXPECT_EQ(g(13, int_min), 5);
  // INT_MIN is 0 modulo 32, so this equals the table's result for shift 0, 1073741823.
  EXPECT_EQ(g(int_max, int_min), int_max - 0x40000000);
}

}  // namespace
