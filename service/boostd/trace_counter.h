// SPDX-License-Identifier: Apache-2.0
// Each change of a node's winning value as a counter in the kernel's trace
// (trace_marker), in the form system traces read: C|<pid>|vanto:<node>|<value>.
// Both tracefs files are opened once; while tracing is off a change costs one
// pread of tracing_on, and without tracefs nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vanto::boostd {

class TraceCounter {
 public:
  // tracefs under root ("/" on a device).
  explicit TraceCounter(const std::string& root);
  ~TraceCounter();
  TraceCounter(const TraceCounter&) = delete;
  TraceCounter& operator=(const TraceCounter&) = delete;
  TraceCounter(TraceCounter&&) = delete;
  TraceCounter& operator=(TraceCounter&&) = delete;

  // node: "cpu_boost.4", "gpu_boost", "low_latency_boost.1234".
  void count(std::string_view node, std::int32_t value) const;

 private:
  [[nodiscard]] bool tracing() const;

  int marker_ = -1;
  int tracing_on_ = -1;
  int pid_ = 0;
};

}  // namespace vanto::boostd
