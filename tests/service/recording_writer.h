// SPDX-License-Identifier: Apache-2.0
// The arbiter's writer in its tests: records the writes the nodes took, and
// fails the ones it is told to. A write reads "code:part=value" (part: the
// CPU of a CPU node, the thread id of a thread node, 0 for the GPU) or
// "code:part end" for a reset, restore or release. It is built as the
// service's code is, CFI included, since the arbiter calls it virtually.
#pragma once

#include <string>
#include <vector>

#include "arbiter.h"

namespace vanto::boostd {

class RecordingWriter final : public NodeWriter {
 public:
  bool write(const NodeWrite& write) override;
  void fail_next(int count) { failures_ = count; }
  [[nodiscard]] const std::vector<std::string>& writes() const { return writes_; }

 private:
  std::vector<std::string> writes_;
  int failures_ = 0;
};

}  // namespace vanto::boostd
