// SPDX-License-Identifier: Apache-2.0
#include "request.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_range_text.h"
#include "escaped_text.h"
#include "node_reading.h"
#include "vanto_rules/cpu_numbers.h"
#include "vanto_rules/gpu_text.h"
#include "vanto_rules/node_table.h"
#include "vanto_rules/node_text.h"
#include "vanto_rules/request_value.h"
#include "vanto_rules/thread_hint.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

using rules::NodeIndex;
using rules::NodeText;

// What a request's node code selects, as the loaded library's own mapping
// tells; no node for a CPU number that the library refuses.
NodeIndex target_of(const Library& library, const Request& request) {
  if (!rules::is_cpu_number(request.cpu_index)) {
    return NodeIndex::no_such_node;
  }
  const auto index = static_cast<NodeIndex>(library.get_sysfs_node_index(request.node_code));
  // Another library may give an index that this build does not know.
  return index == NodeIndex::no_node || rules::node_kind(index) ? index : NodeIndex::no_such_node;
}

std::string text_of(const NodeText& text) { return {text.data(), text.size()}; }

// Whether the call's result counts every byte of text.
bool written_whole(const Outcome& outcome, const std::string& text) {
  return outcome.result >= 0 && static_cast<std::size_t>(outcome.result) == text.size();
}

// The texts the call may have written: one, or two when the stamp went stale
// during the call and the thread id could have been either.
std::vector<std::string> written_texts(const Library& library, const Request& request,
                                       const Outcome& outcome, NodeIndex target) {
  const std::int16_t payload = rules::payload_of(outcome.sent_value);
  const bool reset = outcome.sent_value == rules::reset_value;
  const auto kind = rules::node_kind(target);
  if (!kind) {
    return {};
  }
  if (kind->text_form == rules::NodeTextForm::number) {
    // A reset writes back what the capture kept, or else the reset number.
    const std::int32_t number =
        !reset ? payload : (kind->captured ? *library.saved_val : rules::cpu_reset_number);
    return {text_of(NodeText::value(number))};
  }
  const std::int32_t hint = rules::thread_hint(target, request.release);
  const auto thread_text = [hint](std::int16_t thread_id) {
    return text_of(NodeText::thread(thread_id, hint));
  };
  if (request.release || outcome.fresh_before == outcome.fresh_after) {
    const bool granted = request.release || outcome.fresh_after;
    return {thread_text(granted ? payload : std::int16_t{0})};
  }
  std::vector<std::string> texts;
  for (const std::int16_t thread_id : {payload, std::int16_t{0}}) {
    if (written_whole(outcome, thread_text(thread_id))) {
      texts.push_back(thread_text(thread_id));
    }
  }
  return texts.empty() ? std::vector<std::string>{thread_text(payload), thread_text(0)} : texts;
}

std::string stale_stamp_reason(const Library& library) {
  if (*library.key_code != VANTO_ACCESS_CONSTANT) {
    return "stale stamp (the library checks another access constant than this client mints with)";
  }
  return "stale stamp";
}

// Why the capture took no number from the GPU node: it could not be read,
// or what it held, as the library kept it in stored_val, is
// empty, no number, or a number the buffer cut.
std::string uncaptured_reason(const Library& library) {
  const std::string path = shown_word(*library.path_variable(NodeIndex::gpu_boost));
  const std::string_view kept(*library.stored_val,
                              strnlen(*library.stored_val, sizeof *library.stored_val));
  // Nothing kept: the node was empty, or the capture could not read it, which
  // the node tells now (errno after the call may come from its refusal).
  if (kept.empty()) {
    const NodeReading reading = read_node(*library.path_variable(NodeIndex::gpu_boost), 0);
    switch (reading.state) {
      case NodeState::file:
        return path + " was read, and it is empty";
      case NodeState::missing:
        return "cannot read " + path + ": " + error_text(ENOENT);
      case NodeState::unreadable:
        return "cannot read " + path + ": " + reading.error;
      default:
        return "cannot read " + path + ": it is " + node_check::type_words(reading.state);
    }
  }
  std::int32_t number = 0;
  // The kept text gives a number, yet the capture took none: the buffer cut
  // it (the byte after the last one kept, a digit, was zeroed).
  if (kept.size() + 1 == rules::capture_read_size && rules::leading_int32(kept, number) &&
      rules::leading_number(kept).digits_end == kept.size()) {
    return path + " holds a number cut by the " + std::to_string(rules::capture_read_size) +
           "-byte buffer: " + quoted_text(kept);
  }
  const rules::LeadingNumber digits = rules::leading_number(kept);
  return path + " holds " + quoted_text(kept) +
         (digits.digits_begin < digits.digits_end ? ", a number outside the 32-bit range"
                                                  : ", which is not a number");
}

// Why a request gave -1: the refusals apply_value makes are told apart from the
// arguments and the library's state; anything else is a failed open or write.
std::string failure_reason(const Library& library, const Request& request, const Outcome& outcome,
                           NodeIndex target) {
  if (!rules::is_cpu_number(request.cpu_index)) {
    return "refused: CPU number outside " + cpu_range_text("-");
  }
  if (target == NodeIndex::no_such_node) {
    return "refused: no node has code " + std::to_string(request.node_code);
  }
  if (target == NodeIndex::no_node) {
    return "refused: code " + std::to_string(request.node_code) + " names no node";
  }
  if (target == NodeIndex::cpu_boost || target == NodeIndex::gpu_boost) {
    if (outcome.sent_value == rules::reset_value) {
      if (target == NodeIndex::gpu_boost && *library.is_apply_first_time) {
        return "nothing captured to restore (" + uncaptured_reason(library) + ")";
      }
    } else if (rules::payload_of(outcome.sent_value) == 0) {
      return "refused: payload 0";
    } else if (!outcome.fresh_before || (!outcome.fresh_after && outcome.error_number == 0)) {
      return "refused: " + stale_stamp_reason(library);
    }
  }
  const char** const variable = request_node_variable(library, request);
  const std::string where =
      variable != nullptr && *variable != nullptr ? shown_word(*variable) : "(no path)";
  if (outcome.error_number == 0) {
    return "nothing written to " + where;
  }
  return "cannot write " + where + ": " + error_text(outcome.error_number);
}

// What a request that went through wrote, quoted, and what it meant.
std::string success_report(const Library& library, const Request& request, const Outcome& outcome,
                           NodeIndex target) {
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
  if (target == NodeIndex::gpu_boost && outcome.sent_value == rules::reset_value) {
    report += " (the value this run captured at its first request)";
  } else if (rules::is_thread_node(target) && !request.release &&
             rules::payload_of(outcome.sent_value) != 0 && !outcome.fresh_after &&
             !outcome.fresh_before) {
    report += " (" + stale_stamp_reason(library) + ": thread id written as 0)";
  }
  return report;
}

}  // namespace

// Each call on a stamped payload mints anew, so two calls may differ. send_request therefore calls
// it once and uses that value for both the freshness checks and the request.
std::int32_t Request::value_to_send() const {
  if (const auto* stamped = std::get_if<StampedPayload>(&value)) {
    // The cast keeps the 16 bits of a negative payload: -1 goes in as 0xFFFF.
    return zel_vanto_secure_mint(static_cast<std::uint16_t>(stamped->payload));
  }
  return std::get<GivenValue>(value).value;
}

std::string hex_value(std::int32_t value) {
  // The sizeof counts the terminating zero: 2 + 8 + 1 = 11 characters. The unsigned cast below
  // makes -1 print as 0xFFFFFFFF.
  char text[sizeof "0x12345678"];
  (void)std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(value));
  return text;
}

Request cpu_boost_request(std::int16_t cpu, std::int16_t value) {
  return {"raise CPU " + std::to_string(cpu) + " boost to " + std::to_string(value),
          StampedPayload{value},
          cpu,
          ZEL_VANTO_SECURE_CODE_CPU_BOOST,
          false,
          false,
          true};
}

// Sent without a stamp: the outcome code compares the sent value with reset_value and then expects
// cpu_reset_number as the written text.
Request cpu_reset_request(std::int16_t cpu) {
  return {"reset CPU " + std::to_string(cpu) + " boost", GivenValue{rules::reset_value}, cpu,
          ZEL_VANTO_SECURE_CODE_CPU_BOOST, false};
}

Request gpu_boost_request(std::int16_t value) {
  return {"raise GPU to " + std::to_string(value),
          StampedPayload{value},
          0,
          ZEL_VANTO_SECURE_CODE_GPU_BOOST,
          false,
          false,
          true};
}

// The last true sets restores_gpu; a raw_request with the same value and code leaves it false.
Request gpu_restore_request() {
  return {"restore GPU", GivenValue{rules::reset_value}, 0, ZEL_VANTO_SECURE_CODE_GPU_BOOST, false,
          true};
}

Request thread_request(ThreadSetting setting, std::int16_t thread_id, bool release) {
  const std::string thread = "thread " + std::to_string(thread_id);
  std::string asked = release ? std::string("release ") + setting.name + " of " + thread
                              : std::string("grant ") + setting.name + " to " + thread;
  // A release needs no stamp, but a stamped value is what a client sends.
  return {std::move(asked), StampedPayload{thread_id}, 0, setting.code, release, false, !release};
}

// Nothing is stamped or range-checked here, so the words show exactly what goes out: a value of -1
// for CPU 0, code 5, with release reads "send 0xFFFFFFFF to CPU 0, code 5, release".
Request raw_request(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release) {
  std::string asked = "send " + hex_value(value) + " to CPU " + std::to_string(cpu) + ", code " +
                      std::to_string(node_code) + (release ? ", release" : "");
  return {std::move(asked), GivenValue{value}, cpu, node_code, release};
}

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
  return library.path_variable(target_of(library, request), request.cpu_index);
}

void note_capture(const Library& library, const Request& request, GpuCapture& capture) {
  if (capture.requested || target_of(library, request) != NodeIndex::gpu_boost) {
    return;
  }
  capture.requested = true;
  capture.taken = !*library.is_apply_first_time;
  if (!capture.taken && capture.reason_wanted) {
    capture.missed = uncaptured_reason(library);
  }
}

std::string unsent_restore_line(const Request& request, const GpuCapture& capture) {
  // The library would capture the node's value at this very request and write
  // that back: a restore that restores nothing, which must not pass as one.
  if (capture.requested) {
    return request.asked + ": not sent: nothing captured to restore (" + capture.missed +
           "), so the library would capture what the node holds now and write that back";
  }
  return request.asked +
         ": not sent: no request of this run went to the GPU before it, so the library would "
         "capture what the node holds now and write that back; raise and restore in one run: "
         "vanto-ctl batch \"gpu-boost 90\" gpu-restore";
}

std::string outcome_line(const Library& library, const Request& request, const Outcome& outcome) {
  const NodeIndex target = target_of(library, request);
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
