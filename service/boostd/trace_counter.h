// SPDX-License-Identifier: Apache-2.0
// Each change of a node's winning value as a counter in the kernel's trace
// (trace_marker), in the form system traces read: C|<pid>|vanto:<node>|<value>.
// Both tracefs files are opened once. Whether tracing is on is read at the
// start and again whenever tracing_on is written (an inotify watch, which the
// service's loop waits on), so that a change costs one test of a flag while
// tracing is off, and nothing at all without tracefs.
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

  // The descriptor that is readable once tracing_on has been written; -1
  // without one (no tracefs, or no inotify: then every change reads
  // tracing_on).
  [[nodiscard]] int watch() const { return watch_; }
  // Takes the watch's events and reads tracing_on again.
  void refresh();

 private:
  [[nodiscard]] bool read_tracing_on() const;

  int marker_ = -1;
  int tracing_on_ = -1;
  int watch_ = -1;
  bool on_ = false;
  int pid_ = 0;
};

}  // namespace vanto::boostd
