// SPDX-License-Identifier: Apache-2.0
// The apply_value requests the suite measures, one per kind of node write, and
// the bytes each one writes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vanto_support/node_directory.h"

namespace vanto::bench {

using testing::Node;
using testing::NodeDirectory;

enum class Stamp {
  fresh,  // `value` is the payload, under a stamp of the current tick
  stale,  // `value` is the payload, under a stamp that is never fresh
  none,   // `value` is the whole stamped value: a reset or a restore
};

struct Request {
  const char* name;
  Stamp stamp;
  std::int32_t value;
  std::int16_t cpu_index;
  std::int16_t node_code;
  bool release;
  Node node;
  std::string_view text;  // what the request writes to the node

  // The stamped value to send; a fresh one is minted now.
  [[nodiscard]] std::int32_t stamped_value() const;

  [[nodiscard]] std::int32_t expected_result() const {
    return static_cast<std::int32_t>(text.size());
  }
};

// Every request that writes a text: CPU boost fresh and reset, GPU boost fresh
// and restore (of "500"), each thread node granted and released.
[[nodiscard]] std::span<const Request> writing_requests();

// A CPU boost under a stamp that is never fresh: refused, nothing written.
[[nodiscard]] std::int32_t refused_request_value();
inline constexpr std::int16_t refused_request_cpu = 4;

// The text the GPU node holds when the suite starts, captured on first use.
inline constexpr std::string_view gpu_node_text = "500\n";

// Performs the capture, then sends every request once and compares what lands
// in the node files with the request's text: the baselines write those texts,
// so the suite is only meaningful when the library writes the same bytes.
// Returns a description of the first difference, or an empty string.
[[nodiscard]] std::string check_requests(const NodeDirectory& nodes);

}  // namespace vanto::bench
