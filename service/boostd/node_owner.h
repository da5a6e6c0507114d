// SPDX-License-Identifier: Apache-2.0
// The service's hold on the nodes: every write the arbiter asks for, sent
// through the loaded library with a stamp minted just before the call, traced
// and, for thread nodes and the GPU capture, kept in the state directory.
// It also puts the device back when the service starts.
#pragma once

#include <optional>
#include <string>

#include "arbiter.h"
#include "loaded_library.h"
#include "service_state.h"
#include "trace_counter.h"

namespace vanto::boostd {

class NodeOwner final : public NodeWriter {
 public:
  // state_directory empty: nothing is kept across a restart.
  NodeOwner(const Library& library, std::string state_directory, const TraceCounter& trace);

  // Reads the state a previous service left, hands its capture back to the
  // library (or, with none, has the library capture the GPU node now), then
  // resets every CPU node, releases the thread ids it names and restores the
  // GPU node where a capture was recorded. Call it before any request.
  void start();

  bool write(const NodeWrite& write) override;

 private:
  [[nodiscard]] bool capture_taken() const;
  // Has the library capture the GPU node, by a call that writes nothing, and
  // records what it found; true when a capture is in place.
  bool ensure_capture();
  void hand_back(const GpuCapture& capture) const;
  void keep_state();
  // One call of apply_value; true when it wrote.
  bool apply(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release,
             const std::string& node) const;

  const Library& library_;
  std::string state_directory_;
  const TraceCounter& trace_;
  ServiceState state_;
};

}  // namespace vanto::boostd
