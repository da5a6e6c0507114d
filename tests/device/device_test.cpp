// SPDX-License-Identifier: Apache-2.0
#include "device_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "device_layout.h"
#include "vanto_support/model/node_codes.h"
#include "vanto_support/model/stamps.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::device {
namespace {

// A fresh stamp is good for a window of a few tens of milliseconds; a VM CPU
// that the host does not run for longer lets it age out during the call. A
// stamp that no longer passes after the call is minted and sent again, up to
// this many times: such a run says nothing of what the kernel received.
constexpr int fresh_attempts = 5;

std::int32_t stamped(const Request& request) {
  switch (request.stamp) {
    case Stamp::fresh:
      return zel_vanto_secure_mint(static_cast<std::uint16_t>(request.value));
    case Stamp::stale:
      return model::mint_at_tick(model::never_fresh_tick, request.value);
    case Stamp::none:
      break;
  }
  return request.value;
}

// Whether a fresh request's stamp still passes: then it passed throughout the
// call. A payload of 0 passes as it fails, and is not looked at.
bool still_fresh(const Request& request, std::int32_t value) {
  const auto payload = static_cast<std::int16_t>(request.value);
  return request.stamp != Stamp::fresh || payload == 0 || get_tid(value) == payload;
}

}  // namespace

Sent send(const Request& request) {
  for (int attempt = 1;; ++attempt) {
    const StoreWatch watch;
    const std::int32_t value = stamped(request);
    const std::int32_t result =
        apply_value(value, request.cpu_index, request.node_code, request.release);
    if (still_fresh(request, value) || attempt == fresh_attempts) {
      return {result, watch.stores()};
    }
  }
}

NodeRead read_node(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {"", errno};
  }
  std::array<char, 256> buffer{};
  const ssize_t count = read(fd, buffer.data(), buffer.size());
  const int error = count < 0 ? errno : 0;
  (void)close(fd);
  if (count < 0) {
    return {"", error};
  }
  return {std::string(buffer.data(), static_cast<std::size_t>(count)), 0};
}

int write_node(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  const ssize_t count = write(fd, text.data(), text.size());
  const int error = count < 0 ? errno : 0;
  (void)close(fd);
  return error;
}

void ensure_capture_done() {
  const NodeRead gpu = read_node(gpu_boost_path);
  ASSERT_EQ(gpu.error, 0) << gpu_boost_path << ": " << std::generic_category().message(gpu.error);
  ASSERT_EQ(gpu.text, gpu_text_at_boot);
  if (is_apply_first_time) {
    (void)apply_value(-1, 0, model::code::no_node, false);
  }
  ASSERT_FALSE(is_apply_first_time);
  ASSERT_EQ(saved_val, gpu_percent_at_boot);
}

void put_gpu_back() {
  if (read_node(gpu_boost_path).text != gpu_text_at_boot) {
    EXPECT_EQ(write_node(gpu_boost_path, std::to_string(gpu_percent_at_boot)), 0);
  }
}

}  // namespace vanto::device
