// SPDX-License-Identifier: Apache-2.0
// What vanto-boostd keeps in its state directory for the rest of the boot:
// the GPU node's original value as the library's capture found it, and the
// thread ids it has set on each thread node. A service started again after a
// crash or a kill hands the capture back to the library and releases the
// thread ids, so that the device goes back to how the boot left it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "zel_vanto_secure.h"

namespace vanto::boostd {

// The library's capture state: stored_val's bytes and saved_val.
struct GpuCapture {
  std::array<char, sizeof(::stored_val)> text{};
  std::int32_t value = 0;
};

struct ServiceState {
  std::optional<GpuCapture> capture;
  // (node code, thread id) of every thread node the service has set.
  std::set<std::pair<std::int16_t, std::int32_t>> threads;
};

// The file's text: a first line naming the format, then one line a fact.
[[nodiscard]] std::string format_state(const ServiceState& state);
// The state the text holds; nothing for a text that is not one.
[[nodiscard]] std::optional<ServiceState> parse_state(std::string_view text);

// The state file in a directory: read whole (nothing when it is absent, or
// with error set to why it could not be read), and written in its place by
// rename, so that a service killed at any moment leaves the old or the new.
inline constexpr const char* state_file_name = "state";
[[nodiscard]] std::optional<std::string> read_state_file(const std::string& directory, int& error);
// 0, or the errno of the failure.
int write_state_file(const std::string& directory, const ServiceState& state);

}  // namespace vanto::boostd
