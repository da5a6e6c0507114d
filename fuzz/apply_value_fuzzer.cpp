// SPDX-License-Identifier: Apache-2.0
// apply_value against a plain model built on the shared models: fuzzed
// sequences of requests, clock settings and client stores into the exported
// state (key_code, is_apply_first_time, saved_val, the path variables), with
// the path variables pointing among a node directory's files, a missing node, a
// directory, /dev/full and null. After every request the result, the capture
// state, the log and the exact bytes of every node file must be the model's;
// after every input no other file may have changed and no descriptor may be
// left open.
#include <android/log.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "harness/fuzz_check.h"
#include "harness/fuzz_clock.h"
#include "harness/fuzz_log.h"
#include "vanto_support/descriptor_count.h"
#include "vanto_support/fake_clock.h"
#include "vanto_support/file_content.h"
#include "vanto_support/model/gpu_text.h"
#include "vanto_support/model/node_codes.h"
#include "vanto_support/model/node_file.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/stamps.h"
#include "vanto_support/model/thread_text.h"
#include "vanto_support/model/timing.h"
#include "vanto_support/node_directory.h"
#include "zel_vanto_secure.h"

namespace {

using vanto::fuzzing::check;

// ---- Where the path variables can point -----------------------------------

using vanto::testing::Node;
using vanto::testing::NodeDirectory;
using vanto::testing::PathTarget;

// Path variables in the order of the node table: the eight CPU entries, then
// the GPU node and the three thread nodes. Each starts at the node file of its
// own index.
constexpr int path_count = 12;
constexpr std::size_t path_of(Node node) { return static_cast<std::size_t>(node); }

// Targets 0 to 11 are the node directory's files (a path variable may point at
// another node's file); the rest are the places no request can write, in this
// order.
constexpr int node_file_count = 12;
constexpr std::array<PathTarget, 4> elsewhere = {PathTarget::missing, PathTarget::directory,
                                                 PathTarget::full_device, PathTarget::null_pointer};
constexpr int target_count = node_file_count + static_cast<int>(elsewhere.size());

// Where target `which` lies: in a node file (own_file, whichever node's it is)
// or elsewhere.
constexpr PathTarget place_of(int which) {
  return which < node_file_count ? PathTarget::own_file
                                 : elsewhere.at(static_cast<std::size_t>(which - node_file_count));
}

constexpr const char* bystander_text = "not a node\n";

// Lives for the process, so that the path variables can point into it between inputs.
NodeDirectory& nodes() {
  static NodeDirectory directory{""};
  return directory;
}

// A file beside the node files that no request can reach.
std::filesystem::path bystander() { return nodes().dir() / "bystander"; }

void create_bystander() { vanto::testing::write_file(bystander(), bystander_text); }

// Path variable `path` (indexed as the node files are) at target `which`.
void point_path(int path, int which) {
  const auto node = static_cast<Node>(path);
  if (which < node_file_count) {
    vanto::testing::path_variable(node) = nodes().path(static_cast<Node>(which)).c_str();
    return;
  }
  nodes().point(node, place_of(which));
}

// ---- The model ------------------------------------------------------------

using vanto::model::access_constant;
using vanto::model::NodeIndex;
using vanto::model::payload_of;
using vanto::model::StoredText;

struct Model {
  std::array<std::string, node_file_count> files;
  std::array<int, path_count> path_target{};
  bool first_time = true;
  StoredText stored{};
  std::int32_t saved = 0;
  std::uint16_t key = access_constant;
  std::int64_t microseconds = 0;  // the clock's field as the library reads it
};

// get_tid's result for the value at the model's clock and key.
std::int16_t granted(const Model& model, std::int32_t value) {
  return vanto::model::granted_payload(model.microseconds, value, model.key);
}

// The capture: the GPU path's text, at most 149 bytes of a 150-byte read into
// a cleared buffer, becomes saved_val. A node that cannot be opened leaves
// stored_val alone; one that opens but gives no bytes leaves it cleared, and
// one whose text is no int32 number (or a number the buffer cut) leaves its
// text there. Each failure is logged and keeps the capture pending.
bool capture(Model& model) {
  const int target = model.path_target.at(path_of(Node::gpu_boost));
  switch (place_of(target)) {
    case PathTarget::missing:
    case PathTarget::null_pointer:
      return false;
    case PathTarget::directory:
      model.stored = {};
      return false;  // opens, but cannot be read
    case PathTarget::own_file:
    case PathTarget::full_device:
      break;
  }
  // /dev/full reads as zero bytes, as many as asked for.
  const std::string bytes_read = target < node_file_count
                                     ? model.files.at(static_cast<std::size_t>(target))
                                     : std::string(vanto::model::stored_size, '\0');
  model.stored = vanto::model::stored_after_read(bytes_read);
  const std::optional<std::int32_t> number = vanto::model::captured_number(bytes_read);
  if (bytes_read.empty() || !number) {
    return false;
  }
  model.saved = *number;
  model.first_time = false;
  return true;
}

// A write opens the target without creating or truncating it and lays the
// text over its first bytes.
std::int32_t write_text(Model& model, int target, const std::string& text) {
  if (target >= node_file_count) {
    return -1;  // missing, a directory, a full device, or no path
  }
  std::string& file = model.files.at(static_cast<std::size_t>(target));
  file = vanto::model::after_write(file, text);
  return static_cast<std::int32_t>(text.size());
}

std::string decimal(std::int32_t number) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "%d", number);
  return text;
}

struct Outcome {
  std::int32_t result = -1;
  bool logged = false;
};

Outcome apply(Model& model, std::int32_t stamped_value, std::int16_t cpu, std::int16_t code,
              bool release) {
  Outcome outcome;
  if (cpu < 0 || cpu > 7) {
    return outcome;
  }
  const NodeIndex index = vanto::model::node_index_of(code);
  if (model.first_time) {
    outcome.logged = !capture(model);
  }
  const std::int32_t granted_payload = granted(model, stamped_value);
  switch (index) {
    case NodeIndex::cpu_boost:
    case NodeIndex::gpu_boost: {
      const bool cpu_node = index == NodeIndex::cpu_boost;
      const int target =
          model.path_target.at(cpu_node ? static_cast<std::size_t>(cpu) : path_of(Node::gpu_boost));
      if (stamped_value == -1) {
        if (!cpu_node && model.first_time) {
          return outcome;  // nothing captured to restore
        }
        outcome.result = write_text(model, target, decimal(cpu_node ? 0 : model.saved));
      } else if (granted_payload != 0) {
        outcome.result = write_text(model, target, decimal(granted_payload));
      }
      return outcome;
    }
    case NodeIndex::high_cpu_util_boost:
    case NodeIndex::low_latency_boost:
    case NodeIndex::thread_pipeline: {
      const std::int32_t thread_id = release ? payload_of(stamped_value) : granted_payload;
      const Node node = index == NodeIndex::high_cpu_util_boost ? Node::high_cpu_util_boost
                        : index == NodeIndex::low_latency_boost ? Node::low_latency_boost
                                                                : Node::thread_pipeline;
      outcome.result = write_text(model, model.path_target.at(path_of(node)),
                                  vanto::model::thread_text(index, thread_id, release));
      return outcome;
    }
    case NodeIndex::no_node:
    case NodeIndex::no_such_node:
      return outcome;
  }
  return outcome;
}

// ---- Comparing the library with the model ---------------------------------

void compare_state(const Model& model) {
  check(is_apply_first_time == model.first_time, "is_apply_first_time");
  check(saved_val == model.saved, "saved_val");
  check(std::memcmp(stored_val, model.stored.data(), model.stored.size()) == 0,
        "stored_val, all 150 bytes");
  check(key_code == model.key, "key_code");
}

void compare_files(const Model& model) {
  for (std::size_t i = 0; i < node_file_count; ++i) {
    check(nodes().read(static_cast<Node>(i)) == model.files.at(i),
          "the exact bytes of every node file");
  }
}

void compare_log(bool logged) {
  vanto::fuzzing::LogLine line;
  const std::size_t lines = vanto::fuzzing::take_log_lines(&line);
  check(lines == (logged ? 1U : 0U), "one log line for each failed capture, none otherwise");
  if (logged) {
    static const std::regex capture_line(
        "ANDR-PERF-VANTO-SECLIB: apply_value\\(\\) [0-9]+: Failed to store original gpu node "
        "value");
    check(line.priority == ANDROID_LOG_ERROR, "the capture line's priority");
    check(line.tag == "ANDR-PERF-VANTO-SECLIB", "the capture line's tag");
    check(std::regex_match(line.text, capture_line), "the capture line's text");
  }
}

// Nothing but the node files may change: the bystander keeps its text, the
// missing node is never created, nothing is made in the node directory.
void compare_directory() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(nodes().dir())) {
    names.insert(entry.path().filename().string());
  }
  std::set<std::string> expected = {bystander().filename().string()};
  for (std::size_t i = 0; i < node_file_count; ++i) {
    expected.insert(vanto::testing::node_name(static_cast<Node>(i)));
  }
  check(names == expected, "no file appears in or vanishes from the node directory");
  check(vanto::testing::read_file(bystander()) == bystander_text, "the bystander file");
}

// ---- Fuzzed operations ----------------------------------------------------

std::int16_t fuzzed_code(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    return in.ConsumeIntegral<std::int16_t>();
  }
  const auto& codes = vanto::model::node_codes;
  return codes.at(in.ConsumeIntegralInRange<std::size_t>(0, codes.size() - 1)).code;
}

std::int32_t fuzzed_value(FuzzedDataProvider& in, const Model& model) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegral<std::int32_t>();
    case 1:
      return -1;
    default: {
      // Minted near the current tick, often fresh.
      const std::int64_t tick = model.microseconds / vanto::model::tick_us;
      std::int64_t minted =
          tick - in.ConsumeIntegralInRange<std::int64_t>(-3, vanto::model::window + 3);
      if (minted < 0 && in.ConsumeBool()) {
        minted += vanto::model::period;
      }
      const std::uint16_t key = in.ConsumeBool() ? model.key : access_constant;
      const std::int32_t value = vanto::model::mint_at_tick(static_cast<std::int32_t>(minted),
                                                            in.ConsumeIntegral<std::uint16_t>());
      return vanto::model::under_key(value, key);
    }
  }
}

void request(FuzzedDataProvider& in, Model& model) {
  const std::int32_t value = fuzzed_value(in, model);
  const auto cpu = in.ConsumeIntegralInRange(0, 15) == 0
                       ? in.ConsumeIntegral<std::int16_t>()
                       : in.ConsumeIntegralInRange<std::int16_t>(0, 7);
  const std::int16_t code = fuzzed_code(in);
  const bool release = in.ConsumeBool();

  const Outcome expected = apply(model, value, cpu, code, release);
  const std::int32_t result = apply_value(value, cpu, code, release);
  check(result == expected.result, "apply_value's result");
  compare_log(expected.logged);
  compare_state(model);
  compare_files(model);
}

void validators(FuzzedDataProvider& in, const Model& model) {
  const std::int32_t value = fuzzed_value(in, model);
  check(get_tid(value) == granted(model, value), "get_tid");
  check(extract_value(value, false) == granted(model, value), "extract_value");
  check(extract_value(value, true) == payload_of(value), "extract_value skipping the check");
  const std::int16_t code = fuzzed_code(in);
  check(get_sysfs_node_index(code) == static_cast<std::int16_t>(vanto::model::node_index_of(code)),
        "get_sysfs_node_index");
}

void set_clock(FuzzedDataProvider& in, Model& model) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    vanto::fuzzing::fail_clock();
    model.microseconds = 0;  // the library's zeroed time value stands
    return;
  }
  model.microseconds = in.ConsumeIntegralInRange<std::int64_t>(0, 999'999);
  vanto::fuzzing::set_clock(in.ConsumeIntegral<std::int64_t>(), model.microseconds);
}

void operate(FuzzedDataProvider& in, Model& model) {
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0:
    case 1:
    case 2:
    case 3:
      request(in, model);
      break;
    case 4:
      set_clock(in, model);
      break;
    case 5:
      model.key = in.ConsumeBool() ? in.ConsumeIntegral<std::uint16_t>() : access_constant;
      key_code = model.key;
      break;
    case 6:
      (in.ConsumeBool() ? initLibrary : create_key_code)();
      model.key = access_constant;
      compare_state(model);
      break;
    case 7:
      model.first_time = in.ConsumeBool();
      is_apply_first_time = model.first_time;
      break;
    case 8: {
      const int path = in.ConsumeIntegralInRange(0, path_count - 1);
      const int target = in.ConsumeIntegralInRange(0, target_count - 1);
      model.path_target.at(static_cast<std::size_t>(path)) = target;
      point_path(path, target);
      break;
    }
    case 9: {
      // The kernel changes a node's text.
      const auto node = in.ConsumeIntegralInRange<std::size_t>(0, node_file_count - 1);
      const std::string text = in.ConsumeRandomLengthString(200);
      model.files.at(node) = text;
      nodes().put(static_cast<Node>(node), text);
      break;
    }
    case 10:
      model.saved = in.ConsumeIntegral<std::int32_t>();
      saved_val = model.saved;
      break;
    default:
      validators(in, model);
      break;
  }
}

// Puts the library, the node directory and the model into the state of a
// freshly loaded library whose path variables point at the node files.
void start(FuzzedDataProvider& in, Model& model) {
  model.files.at(path_of(Node::gpu_boost)) = in.ConsumeRandomLengthString(200);
  for (std::size_t i = 0; i < node_file_count; ++i) {
    nodes().put(static_cast<Node>(i), model.files.at(i));
  }
  vanto::testing::reset_library_state();
  for (int path = 0; path < path_count; ++path) {
    model.path_target.at(static_cast<std::size_t>(path)) = path;
    point_path(path, path);
  }
  model.microseconds = vanto::model::first_microsecond(500);
  vanto::fuzzing::set_clock(vanto::testing::now_seconds, model.microseconds);
  (void)vanto::fuzzing::take_log_lines(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  create_bystander();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t descriptors = vanto::testing::open_descriptor_count();
  Model model;
  start(in, model);
  for (int operations = 0; operations < 64 && in.remaining_bytes() > 0; ++operations) {
    operate(in, model);
  }
  compare_directory();
  check(vanto::testing::open_descriptor_count() == descriptors, "no descriptor outlives its call");
  return 0;
}
