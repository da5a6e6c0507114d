// SPDX-License-Identifier: Apache-2.0
// A fixture base for GoogleTest: the clock held at the tests' tick and a
// sandbox of node files, for the life of each test.
#pragma once

#include <string>

#include "support/fake_clock.h"
#include "support/node_sandbox.h"
#include "support/requests.h"

namespace vanto::testing {

template <typename Test>
class NodeTest : public Test {
 protected:
  NodeTest() = default;
  explicit NodeTest(const std::string& gpu_text) : sandbox_(gpu_text) {}

  FakeClock clock_{now_seconds, now_microseconds};
  NodeSandbox sandbox_;
};

}  // namespace vanto::testing
