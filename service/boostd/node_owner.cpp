// SPDX-License-Identifier: Apache-2.0
#include "node_owner.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "log.h"
#include "vanto_rules/node_table.h"
#include "vanto_rules/request_value.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::boostd {
namespace {

// "cpu_boost.4", "gpu_boost", "low_latency_boost.1234": the node table's
// name, and the CPU or thread id that tells the node's files or users apart.
std::string node_name(const NodeKey& key) {
  const auto kind = rules::node_kind(key.index);
  if (!kind) {
    return "node";
  }
  std::string name(kind->name);
  if (kind->per_cpu || kind->text_form == rules::NodeTextForm::thread_hint) {
    name += '.' + std::to_string(key.part);
  }
  return name;
}

NodeKey thread_key(std::int16_t library_index, std::int32_t tid) {
  return NodeKey{static_cast<rules::NodeIndex>(library_index), tid};
}

}  // namespace

NodeOwner::NodeOwner(const Library& library, std::string state_directory, const TraceCounter& trace)
    : library_(library), state_directory_(std::move(state_directory)), trace_(trace) {}

bool NodeOwner::capture_taken() const {
  return !__atomic_load_n(library_.is_apply_first_time, __ATOMIC_ACQUIRE);
}

void NodeOwner::hand_back(const GpuCapture& capture) const {
  // The library reads its capture state with atomic loads; the flag goes
  // last, so that no call sees a capture without its value.
  const std::span<char> text(*library_.stored_val);
  for (std::size_t at = 0; at < text.size(); ++at) {
    __atomic_store_n(&text[at], capture.text.at(at), __ATOMIC_RELAXED);
  }
  __atomic_store_n(library_.saved_val, capture.value, __ATOMIC_RELAXED);
  __atomic_store_n(library_.is_apply_first_time, false, __ATOMIC_RELEASE);
}

bool NodeOwner::ensure_capture() {
  if (state_.capture) {
    return true;
  }
  if (!capture_taken()) {
    // A call that selects no node writes nothing, but captures.
    library_.apply_value(rules::reset_value, 0, ZEL_VANTO_SECURE_CODE_NO_NODE, false);
  }
  if (!capture_taken()) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag,
                        "the GPU node's value could not be captured: GPU boosts are refused "
                        "until it can be, since they could not be restored");
    return false;
  }
  GpuCapture capture;
  const std::span<const char> text(*library_.stored_val);
  for (std::size_t at = 0; at < text.size(); ++at) {
    capture.text.at(at) = __atomic_load_n(&text[at], __ATOMIC_RELAXED);
  }
  capture.value = __atomic_load_n(library_.saved_val, __ATOMIC_RELAXED);
  state_.capture = capture;
  keep_state();
  __android_log_print(ANDROID_LOG_INFO, log_tag, "captured the GPU node's original value %d",
                      capture.value);
  return true;
}

void NodeOwner::keep_state() {
  if (state_directory_.empty()) {
    return;
  }
  if (const int error = write_state_file(state_directory_, state_); error != 0) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "cannot write the state file in %s: %s",
                        state_directory_.c_str(), error_text(error));
  }
}

bool NodeOwner::apply(std::int32_t value, std::int16_t cpu, std::int16_t node_code, bool release,
                      const std::string& node) const {
  errno = 0;
  const std::int32_t written = library_.apply_value(value, cpu, node_code, release);
  if (written > 0) {
    return true;
  }
  const int error = errno;
  __android_log_print(ANDROID_LOG_ERROR, log_tag, "writing %s failed (apply_value returned %d%s%s)",
                      node.c_str(), written, error != 0 ? ": " : "",
                      error != 0 ? error_text(error) : "");
  return false;
}

void NodeOwner::start() {
  if (!state_directory_.empty()) {
    int error = 0;
    const std::optional<std::string> text = read_state_file(state_directory_, error);
    if (error != 0) {
      __android_log_print(ANDROID_LOG_ERROR, log_tag, "cannot read the state file in %s: %s",
                          state_directory_.c_str(), error_text(error));
    }
    if (text) {
      if (std::optional<ServiceState> state = parse_state(*text)) {
        state_ = std::move(*state);
      } else {
        __android_log_print(ANDROID_LOG_WARN, log_tag, "the state file in %s is damaged: ignored",
                            state_directory_.c_str());
      }
    }
  }
  const bool recorded = state_.capture.has_value();
  if (recorded) {
    hand_back(*state_.capture);
  } else {
    ensure_capture();
  }

  for (const rules::NodeFile& file : rules::node_files) {
    if (file.kind.index == rules::NodeIndex::cpu_boost) {
      const NodeKey key{file.kind.index, file.cpu.value_or(0)};
      if (apply(rules::reset_value, static_cast<std::int16_t>(key.part),
                ZEL_VANTO_SECURE_CODE_CPU_BOOST, false, node_name(key))) {
        trace_.count(node_name(key), rules::cpu_reset_number);
      }
    }
  }
  for (const auto& [code, tid] : state_.threads) {
    const NodeKey key = thread_key(library_.get_sysfs_node_index(code), tid);
    if (apply(tid, 0, code, true, node_name(key))) {
      trace_.count(node_name(key), 0);
    }
  }
  state_.threads.clear();
  if (recorded && apply(rules::reset_value, 0, ZEL_VANTO_SECURE_CODE_GPU_BOOST, false,
                        node_name({rules::NodeIndex::gpu_boost, 0}))) {
    trace_.count(node_name({rules::NodeIndex::gpu_boost, 0}), state_.capture->value);
  }
  keep_state();
}

bool NodeOwner::write(const NodeWrite& write) {
  const auto kind = rules::node_kind(write.key.index);
  if (!kind) {
    return false;
  }
  const std::string name = node_name(write.key);
  const bool thread = kind->text_form == rules::NodeTextForm::thread_hint;
  // A boost of the captured node is only taken while its original is known.
  if (kind->captured && !write.ends && !ensure_capture()) {
    return false;
  }
  const std::int32_t value = write.ends
                                 ? (thread ? write.value : rules::reset_value)
                                 : zel_vanto_secure_mint(static_cast<std::uint16_t>(write.value));
  // A thread id is recorded before it is set, so that a service killed at
  // any moment leaves none set that a restart would not release.
  const std::pair<std::int16_t, std::int32_t> thread_id{write.node_code, write.value};
  if (thread && !write.ends) {
    state_.threads.insert(thread_id);
    keep_state();
  }
  const bool written = apply(value, write.cpu, write.node_code, thread && write.ends, name);
  if (thread && written == write.ends) {
    state_.threads.erase(thread_id);
    keep_state();
  }
  if (!written) {
    return false;
  }
  if (thread) {
    trace_.count(name, write.ends ? 0 : 1);
  } else if (write.ends && kind->captured) {
    trace_.count(name, __atomic_load_n(library_.saved_val, __ATOMIC_RELAXED));
  } else {
    trace_.count(name, write.ends ? rules::cpu_reset_number : write.value);
  }
  return true;
}

}  // namespace vanto::boostd
