// SPDX-License-Identifier: Apache-2.0
#include "request_outcome.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "node_reading.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

namespace vanto::ctl {
namespace {

constexpr std::int32_t reset_value = -1;

// What a request's node code selects, as the library's own mapping tells.
enum class Target { none, no_node, cpu_boost, gpu, per_task_boost, low_latency, pipeline };

Target target_of(const Library& library, const Request& request) {
  if (request.cpu_index < 0 || request.cpu_index >= ZEL_VANTO_SECURE_CPU_COUNT) {
    return Target::none;
  }
  switch (library.get_sysfs_node_index(request.node_code)) {
    case ZEL_VANTO_SECURE_INDEX_CPU_BOOST:
      return Target::cpu_boost;
    case ZEL_VANTO_SECURE_INDEX_GPU_BOOST:
      return Target::gpu;
    case ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST:
      return Target::per_task_boost;
    case ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST:
      return Target::low_latency;
    case ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE:
      return Target::pipeline;
    case ZEL_VANTO_SECURE_INDEX_NO_NODE:
      return Target::no_node;
    default:
      return Target::none;
  }
}

bool is_thread_node(Target target) {
  return target == Target::per_task_boost || target == Target::low_latency ||
         target == Target::pipeline;
}

// The payload as the library reads it: bits 15..0 as a signed 16-bit number.
std::int16_t payload_of(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// A thread node's text, formatted as the library does: "%u %d", the thread id
// widened to 32 bits and printed unsigned.
std::string thread_text(std::int16_t thread_id, int setting) {
  char text[sizeof "4294967295 -2147483648"];
  (void)std::snprintf(text, sizeof text, "%u %d",
                      static_cast<unsigned>(static_cast<std::int32_t>(thread_id)), setting);
  return text;
}

// Whether the call's result counts every byte of text.
bool written_whole(const Outcome& outcome, const std::string& text) {
  return outcome.result >= 0 && static_cast<std::size_t>(outcome.result) == text.size();
}

// The texts the call may have written: one, or two when the stamp went stale
// during the call and the thread id could have been either.
std::vector<std::string> written_texts(const Library& library, const Request& request,
                                       const Outcome& outcome, Target target) {
  const std::int16_t payload = payload_of(outcome.sent_value);
  switch (target) {
    case Target::cpu_boost:
      return {std::to_string(outcome.sent_value == reset_value ? 0 : payload)};
    case Target::gpu:
      return {std::to_string(outcome.sent_value == reset_value ? *library.saved_val : payload)};
    case Target::per_task_boost:
    case Target::low_latency:
    case Target::pipeline: {
      const int setting = request.release ? 0 : (target == Target::per_task_boost ? 2 : 1);
      if (request.release || outcome.fresh_before == outcome.fresh_after) {
        const bool granted = request.release || outcome.fresh_after;
        return {thread_text(granted ? payload : std::int16_t{0}, setting)};
      }
      std::vector<std::string> texts;
      for (const std::int16_t thread_id : {payload, std::int16_t{0}}) {
        if (written_whole(outcome, thread_text(thread_id, setting))) {
          texts.push_back(thread_text(thread_id, setting));
        }
      }
      return texts.empty()
                 ? std::vector<std::string>{thread_text(payload, setting), thread_text(0, setting)}
                 : texts;
    }
    case Target::none:
    case Target::no_node:
      break;
  }
  return {};
}

std::string stale_stamp_reason(const Library& library) {
  if (*library.key_code != VANTO_ACCESS_CONSTANT) {
    return "stale stamp (the library checks another access constant than this client mints with)";
  }
  return "stale stamp";
}

// Why a request gave -1: the refusals apply_value makes are told apart from the
// arguments and the library's state; anything else is a failed open or write.
std::string failure_reason(const Library& library, const Request& request, const Outcome& outcome,
                           Target target) {
  if (request.cpu_index < 0 || request.cpu_index >= ZEL_VANTO_SECURE_CPU_COUNT) {
    return "refused: CPU number outside 0-7";
  }
  if (target == Target::none) {
    return "refused: no node has code " + std::to_string(request.node_code);
  }
  if (target == Target::no_node) {
    return "refused: code " + std::to_string(request.node_code) + " names no node";
  }
  if (target == Target::cpu_boost || target == Target::gpu) {
    if (outcome.sent_value == reset_value) {
      if (target == Target::gpu && *library.is_apply_first_time) {
        const std::string cause = outcome.error_number != 0
                                      ? std::string(": ") + error_text(outcome.error_number)
                                      : std::string();
        return "nothing captured to restore (cannot read " + std::string(*library.gpu_boost_path) +
               cause + ")";
      }
    } else if (payload_of(outcome.sent_value) == 0) {
      return "refused: payload 0";
    } else if (!outcome.fresh_before || (!outcome.fresh_after && outcome.error_number == 0)) {
      return "refused: " + stale_stamp_reason(library);
    }
  }
  const char** const variable = request_node_variable(library, request);
  const std::string where = variable != nullptr && *variable != nullptr ? *variable : "(no path)";
  if (outcome.error_number == 0) {
    return "nothing written to " + where;
  }
  return "cannot write " + where + ": " + error_text(outcome.error_number);
}

// What a request that went through wrote, quoted, and what it meant.
std::string success_report(const Library& library, const Request& request, const Outcome& outcome,
                           Target target) {
  const std::vector<std::string> texts = written_texts(library, request, outcome, target);
  if (texts.size() != 1) {
    std::string report = ": wrote";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      report += (i == 0 ? " " : " or ") + quoted_text(texts[i]);
    }
    return report + " (the stamp went stale during the call)";
  }
  const std::string& text = texts.front();
  std::string report = written_whole(outcome, text)
                           ? ": wrote " + quoted_text(text)
                           : ": the node took " + std::to_string(outcome.result) + " of the " +
                                 std::to_string(text.size()) + " bytes of " + quoted_text(text);
  if (target == Target::gpu && outcome.sent_value == reset_value) {
    report += " (the value this run captured at its first request)";
  } else if (is_thread_node(target) && !request.release && payload_of(outcome.sent_value) != 0 &&
             !outcome.fresh_after && !outcome.fresh_before) {
    report += " (" + stale_stamp_reason(library) + ": thread id written as 0)";
  }
  return report;
}

}  // namespace

Outcome send_request(const Library& library, const Request& request) {
  const std::int32_t value = request.value_to_send();
  const bool fresh_before = library.get_tid(value) != 0;
  errno = 0;
  const std::int32_t result =
      library.apply_value(value, request.cpu_index, request.node_code, request.release);
  const int error_number = errno;
  const bool fresh_after = library.get_tid(value) != 0;
  return {value, result, error_number, fresh_before, fresh_after};
}

const char** request_node_variable(const Library& library, const Request& request) {
  switch (target_of(library, request)) {
    case Target::cpu_boost:
      return &(*library.cpu_boost_path)[request.cpu_index];
    case Target::gpu:
      return library.gpu_boost_path;
    case Target::per_task_boost:
      return library.high_cpu_util_boost_path;
    case Target::low_latency:
      return library.low_latency_boost_path;
    case Target::pipeline:
      return library.thread_pipeline_path;
    case Target::none:
    case Target::no_node:
      break;
  }
  return nullptr;
}

std::string outcome_line(const Library& library, const Request& request, const Outcome& outcome) {
  const Target target = target_of(library, request);
  std::string line = request.asked + ": apply_value(" + hex_value(outcome.sent_value) + ", " +
                     std::to_string(request.cpu_index) + ", " + std::to_string(request.node_code) +
                     ", " + (request.release ? "true" : "false") +
                     ") = " + std::to_string(outcome.result);
  if (outcome.result < 0) {
    return line + ": " + failure_reason(library, request, outcome, target);
  }
  return line + success_report(library, request, outcome, target);
}

}  // namespace vanto::ctl
