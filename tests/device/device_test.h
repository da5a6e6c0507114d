// SPDX-License-Identifier: Apache-2.0
// The device suite's fixture base and its way of sending requests: the
// library's own node paths, nothing redirected, on the device kernel's nodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_record.h"

namespace vanto::device {

// How a request's value is made.
enum class Stamp : std::uint8_t {
  fresh,  // minted now over the payload
  stale,  // minted at a tick that no clock reading accepts
  none,   // sent as given
};

struct Request {
  Stamp stamp;
  std::int32_t value;  // the payload, or with Stamp::none the value itself
  std::int16_t cpu_index = 0;
  std::int16_t node_code;
  bool release = false;
};

struct Sent {
  std::int32_t result;
  std::vector<Store> stores;  // what the kernel received meanwhile
};

// Sends request through apply_value and collects the stores it made.
Sent send(const Request& request);

// What reading path gives, or the error of the open or the read.
struct NodeRead {
  std::string text;
  int error = 0;
};
NodeRead read_node(const std::string& path);

// Writes text to path in one write(2); 0, or the errno of the open or write.
int write_node(const std::string& path, const std::string& text);

// Checks that the GPU node holds its boot value, performs the library's
// capture if it is still pending, and checks that it captured that value.
void ensure_capture_done();

// Writes the GPU node's boot value back if it holds another.
void put_gpu_back();

// Skips on a kernel without the stand-in driver. Each test starts with the
// library's capture done (a test of the capture arms it again) and the GPU node
// at its boot value, and ends with the GPU node put back to it.
template <typename Base = ::testing::Test>
class DeviceTest : public Base {
 protected:
  void SetUp() override {
    if (!record_present()) {
      GTEST_SKIP() << "no " << record_path << ": not the device kernel";
    }
    ensure_capture_done();
  }

  void TearDown() override {
    if (record_present()) {
      put_gpu_back();
    }
  }
};

}  // namespace vanto::device
