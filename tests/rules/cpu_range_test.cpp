// SPDX-License-Identifier: Apache-2.0
// The CPU words that vanto-ctl's requests and the kit's CPU policies take:
// one CPU, a range A-B, or all; decimal or 0x hex; and why a word names none.
#include "vanto_rules/cpu_range.h"

#include <gtest/gtest.h>

#include <string_view>

#include "fixture/row_name.h"

namespace vanto::rules {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// It is a compile-time rule as much as a run-time one.
static_assert(parse_cpu_range("2-5").first == 2 && parse_cpu_range("2-5").last == 5);
// The CPUs run from 0 to 7, so 8 is the first number refused. A wrong answer here stops the build
// before any test runs.
static_assert(parse_cpu_range("8").fault == CpuRangeFault::out_of_range);

// The rows below fill these fields by position, so a change to their order must be made in every
// row too.
struct CpuWordRow {
  const char* name;
  std::string_view word;
  CpuRangeFault fault;
  // A row with a fault leaves both CPUs out, and these zeros then become the expected values.
  int first = 0;
  int last = 0;
};

class CpuWord : public ::testing::TestWithParam<CpuWordRow> {};

TEST_P(CpuWord, NamesItsCpusOrSaysWhyNot) {
  const CpuWordRow& row = GetParam();
  const CpuRange range = parse_cpu_range(row.word);
  // Cast to int, a mismatch prints as two plain numbers.
  EXPECT_EQ(static_cast<int>(range.fault), static_cast<int>(row.fault));
  // Checked on failure as well: "3-1" must give backwards with 0 and 0, not the 3 and 1 it spells.
  EXPECT_EQ(range.first, row.first);
  EXPECT_EQ(range.last, row.last);
}

constexpr auto none = CpuRangeFault::none;
constexpr auto not_a_number = CpuRangeFault::not_a_number;
constexpr auto not_a_range = CpuRangeFault::not_a_range;
constexpr auto out_of_range = CpuRangeFault::out_of_range;
constexpr auto backwards = CpuRangeFault::backwards;

// A dash in front of a number is its sign, so "-1-3" runs from -1 to 3 and is out of range. "5--3"
// runs from 5 to -3 and is expected to be backwards, although -3 is no CPU either. 0x100000000 is
// 2 to the power 32: cut to 32 bits it would become 0, and "0-0x100000000" would pass as CPU 0
// alone.
INSTANTIATE_TEST_SUITE_P(
    Words, CpuWord,
    ::testing::Values(
        CpuWordRow{"first_cpu", "0", none, 0, 0}, CpuWordRow{"last_cpu", "7", none, 7, 7},
        CpuWordRow{"hex", "0x6", none, 6, 6}, CpuWordRow{"upper_case_hex", "0X07", none, 7, 7},
        CpuWordRow{"leading_zero_is_decimal", "010", out_of_range},
        CpuWordRow{"past_the_last_cpu", "8", out_of_range},
        CpuWordRow{"negative", "-1", out_of_range},
        CpuWordRow{"too_long_to_overflow", "99999999999999999999999", out_of_range},
        CpuWordRow{"long_hex", "0xFFFFFFFFFFFFFFFFFFFF", out_of_range},
        CpuWordRow{"all", "all", none, 0, 7}, CpuWordRow{"all_in_capitals", "ALL", not_a_number},
        CpuWordRow{"empty", "", not_a_number}, CpuWordRow{"a_letter", "x", not_a_number},
        CpuWordRow{"plus_sign", "+1", not_a_number},
        CpuWordRow{"bare_hex_prefix", "0x", not_a_number},
        CpuWordRow{"hex_digit_in_decimal", "1a", not_a_number},
        CpuWordRow{"no_hex_digit", "0xg", not_a_number}, CpuWordRow{"a_dash", "-", not_a_number},
        CpuWordRow{"range", "0-3", none, 0, 3}, CpuWordRow{"range_of_one", "4-4", none, 4, 4},
        CpuWordRow{"hex_range", "0x2-0x5", none, 2, 5}, CpuWordRow{"every_cpu", "0-7", none, 0, 7},
        CpuWordRow{"negative_first_cpu", "-1-3", out_of_range},
        CpuWordRow{"range_past_the_last_cpu", "0-8", out_of_range},
        CpuWordRow{"range_far_past_the_last_cpu", "0-0x100000000", out_of_range},
        CpuWordRow{"range_backwards", "3-1", backwards},
        CpuWordRow{"range_to_a_negative_cpu", "5--3", backwards},
        CpuWordRow{"range_to_no_number", "0-x", not_a_range},
        CpuWordRow{"range_without_its_end", "0-", not_a_range},
        CpuWordRow{"two_dashes", "1-2-3", not_a_range}),
    vanto::testing::RowName());

}  // namespace
}  // namespace vanto::rules
