// SPDX-License-Identifier: Apache-2.0
#include "recording_writer.h"

namespace vanto::boostd {

bool RecordingWriter::write(const NodeWrite& write) {
  if (failures_ > 0) {
    --failures_;
    return false;
  }
  std::string text = std::to_string(write.node_code) + ':' + std::to_string(write.key.part);
  if (write.key.index == rules::NodeIndex::cpu_boost && write.cpu != write.key.part) {
    text += "(cpu " + std::to_string(write.cpu) + ')';
  }
  text += write.ends ? " end" : '=' + std::to_string(write.value);
  writes_.push_back(text);
  return true;
}

}  // namespace vanto::boostd
