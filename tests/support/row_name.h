// SPDX-License-Identifier: Apache-2.0
// Each row of a parameterised test goes by its `name` field: in the test's
// name (RowName) and in a failure's report (PrintTo, which a test file brings
// into the rows' namespace with `using vanto::testing::PrintTo;`).
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace vanto::testing {

template <typename Row>
concept NamedRow = requires(const Row& row) {
  { row.name } -> std::convertible_to<std::string_view>;
};

struct RowName {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return std::string(std::string_view(row.param.name));
  }
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << std::string_view(row.name);
}

}  // namespace vanto::testing
