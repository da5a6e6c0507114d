// SPDX-License-Identifier: Apache-2.0
#include "request_outcome.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

namespace vanto::ctl {
namespace {

// Node indexes as get_sysfs_node_index gives them.
enum NodeIndex : std::int16_t {
  no_such_node = -1,
  cpu_boost = 0,
  gpu_boost = 1,
  high_cpu_util_boost = 2,
  low_latency_boost = 3,
  no_node = 4,
  thread_pipeline = 5,
};

constexpr std::int32_t reset_value = -1;

// The C library's text for an errno value.
std::string error_text(int error_number) { return std::generic_category().message(error_number); }

bool is_value_node(std::int16_t index) { return index == cpu_boost || index == gpu_boost; }

bool is_thread_node(std::int16_t index) {
  return index == high_cpu_util_boost || index == low_latency_boost || index == thread_pipeline;
}

std::uint16_t payload_of(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFU);
}

// The path the request went to, as the library's variables name it now.
const char* node_path(const Library& library, std::int16_t index, std::int16_t cpu_index) {
  switch (index) {
    case cpu_boost:
      return (*library.cpu_boost_path)[cpu_index];  // cpu_index checked by the caller
    case gpu_boost:
      return *library.gpu_boost_path;
    case high_cpu_util_boost:
      return *library.high_cpu_util_boost_path;
    case low_latency_boost:
      return *library.low_latency_boost_path;
    case thread_pipeline:
      return *library.thread_pipeline_path;
    default:
      return nullptr;
  }
}

std::string stale_stamp_reason(const Library& library) {
  if (*library.key_code != VANTO_ACCESS_CONSTANT) {
    return "stale stamp (the library checks another access constant than this client mints with)";
  }
  return "stale stamp";
}

// Why a request gave -1: the refusals apply_value makes are told apart from the
// arguments and the library's state; anything else is a failed open or write.
std::string failure_reason(const Library& library, const Request& request, const Outcome& outcome) {
  if (request.cpu_index < 0 || request.cpu_index >= ZEL_VANTO_SECURE_CPU_COUNT) {
    return "refused: CPU number outside 0-7";
  }
  const std::int16_t index = library.get_sysfs_node_index(request.node_code);
  if (index == no_such_node) {
    return "refused: no node has code " + std::to_string(request.node_code);
  }
  if (index == no_node) {
    return "refused: code " + std::to_string(request.node_code) + " names no node";
  }
  if (is_value_node(index)) {
    if (outcome.sent_value == reset_value) {
      if (index == gpu_boost && *library.is_apply_first_time) {
        const std::string cause = outcome.error_number != 0
                                      ? std::string(": ") + error_text(outcome.error_number)
                                      : std::string();
        return "nothing captured to restore (cannot read " + std::string(*library.gpu_boost_path) +
               cause + ")";
      }
    } else if (payload_of(outcome.sent_value) == 0) {
      return "refused: payload 0";
    } else if (library.get_tid(outcome.sent_value) == 0) {
      return "refused: " + stale_stamp_reason(library);
    }
  }
  const char* const path = node_path(library, index, request.cpu_index);
  const std::string where = path != nullptr ? path : "(no path)";
  if (outcome.error_number == 0) {
    return "nothing written to " + where;
  }
  return "cannot write " + where + ": " + error_text(outcome.error_number);
}

// What a request that went through did beyond the obvious.
std::string success_note(const Library& library, const Request& request, const Outcome& outcome) {
  const std::int16_t index = library.get_sysfs_node_index(request.node_code);
  if (index == gpu_boost && outcome.sent_value == reset_value) {
    return " (wrote back " + std::to_string(*library.saved_val) + ")";
  }
  if (is_thread_node(index) && !request.release && payload_of(outcome.sent_value) != 0 &&
      library.get_tid(outcome.sent_value) == 0) {
    return " (" + stale_stamp_reason(library) + ": thread id written as 0)";
  }
  return "";
}

}  // namespace

Outcome send_request(const Library& library, const Request& request) {
  const std::int32_t value = request.value_to_send();
  errno = 0;
  const std::int32_t result =
      library.apply_value(value, request.cpu_index, request.node_code, request.release);
  const int error_number = errno;
  return {value, result, error_number};
}

std::string outcome_line(const Library& library, const Request& request, const Outcome& outcome) {
  std::string line = request.asked + ": apply_value(" + hex_value(outcome.sent_value) + ", " +
                     std::to_string(request.cpu_index) + ", " + std::to_string(request.node_code) +
                     ", " + (request.release ? "true" : "false") +
                     ") = " + std::to_string(outcome.result);
  if (outcome.result < 0) {
    return line + ": " + failure_reason(library, request, outcome);
  }
  return line + success_note(library, request, outcome);
}

}  // namespace vanto::ctl
