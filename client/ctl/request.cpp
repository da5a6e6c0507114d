// SPDX-License-Identifier: Apache-2.0
#include "request.h"

#include <cstdio>

#include "vanto_rules/request_value.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

struct ThreadNode {
  const char* name;
  std::int16_t code;
};

ThreadNode thread_node(ThreadSetting setting) {
  switch (setting) {
    case ThreadSetting::high_cpu_util_boost:
      return {"per-task boost", ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST};
    case ThreadSetting::low_latency_boost:
      return {"low latency", ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST};
    default:  // thread_pipeline, the one thread setting left
      break;
  }
  return {"pipeline", ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE};
}

}  // namespace

std::int32_t Request::value_to_send() const {
  if (const auto* stamped = std::get_if<StampedPayload>(&value)) {
    return zel_vanto_secure_mint(static_cast<std::uint16_t>(stamped->payload));
  }
  return std::get<GivenValue>(value).value;
}

std::string hex_value(std::int32_t value) {
  char text[sizeof "0x12345678"];
  (void)std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(value));
  return text;
}

Request cpu_boost_request(std::int16_t cpu, std::int16_t value) {
  return {"raise CPU " + std::to_string(cpu) + " boost to " + std::to_string(value),
          StampedPayload{value}, cpu, ZEL_VANTO_SECURE_CODE_CPU_BOOST, false};
}

Request cpu_reset_request(std::int16_t cpu) {
  return {"reset CPU " + std::to_string(cpu) + " boost", GivenValue{rules::reset_value}, cpu,
          ZEL_VANTO_SECURE_CODE_CPU_BOOST, false};
}

Request gpu_boost_request(std::int16_t value) {
  return {"raise GPU to " + std::to_string(value), StampedPayload{value}, 0,
          ZEL_VANTO_SECURE_CODE_GPU_BOOST, false};
}

Request gpu_restore_request() {
  return {"restore GPU", GivenValue{rules::reset_value}, 0, ZEL_VANTO_SECURE_CODE_GPU_BOOST, false,
          true};
}

Request thread_request(ThreadSetting setting, std::int16_t thread_id, bool release) {
  const ThreadNode node = thread_node(setting);
  const std::string thread = "thread " + std::to_string(thread_id);
  std::string asked = release ? std::string("release ") + node.name + " of " + thread
                              : std::string("grant ") + node.name + " to " + thread;
  // A release needs no stamp, but a stamped value is what a client sends.
  return {std::move(asked), StampedPayload{thread_id}, 0, node.code, release};
}

Request raw_request(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release) {
  std::string asked = "send " + hex_value(value) + " to CPU " + std::to_string(cpu) + ", code " +
                      std::to_string(node_code) + (release ? ", release" : "");
  return {std::move(asked), GivenValue{value}, cpu, node_code, release};
}

}  // namespace vanto::ctl
