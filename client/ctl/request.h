// SPDX-License-Identifier: Apache-2.0
// One call of apply_value as vanto-ctl makes it: what was asked, in words, and
// the arguments it is sent with.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "vanto_rules/node_index.h"

namespace vanto::ctl {

// A payload that gets a fresh stamp at the moment the request is sent; the
// library reads it as a signed 16-bit number.
struct StampedPayload {
  std::int16_t payload;
};

// A 32-bit value sent exactly as given.
struct GivenValue {
  std::int32_t value;
};

struct Request {
  std::string asked;
  std::variant<StampedPayload, GivenValue> value;
  std::int16_t cpu_index = 0;
  std::int16_t node_code = 0;
  bool release = false;
  // gpu-restore: it writes back the GPU value that the library captured at
  // the process's first request, so it is sent only after a request of the
  // same run went to the GPU node.
  bool restores_gpu = false;

  // The value to send now; a stamped payload is minted at this moment.
  [[nodiscard]] std::int32_t value_to_send() const;
};

// A thread setting: the index of a node that takes a thread id.
using ThreadSetting = rules::NodeIndex;

Request cpu_boost_request(std::int16_t cpu, std::int16_t value);
Request cpu_reset_request(std::int16_t cpu);
Request gpu_boost_request(std::int16_t value);
Request gpu_restore_request();
Request thread_request(ThreadSetting setting, std::int16_t thread_id, bool release);
Request raw_request(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release);

// The value as vanto-ctl prints it: eight hex digits.
std::string hex_value(std::int32_t value);

}  // namespace vanto::ctl
