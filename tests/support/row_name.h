// SPDX-License-Identifier: Apache-2.0
// Names each row of a parameterised test after its `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vanto::testing {

struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

}  // namespace vanto::testing
