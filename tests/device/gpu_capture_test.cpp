// SPDX-License-Identifier: Apache-2.0
// The library's capture of the GPU node through sysfs: the first call reads
// the node's "60\n", a raise writes over it, and the restore writes the
// captured 60 back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "kernel_record.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

class GpuCapture : public DeviceTest<> {
 protected:
  // Armed again, as a client may, so that the capture is this test's first
  // call whatever ran before it in the process.
  void SetUp() override {
    DeviceTest::SetUp();
    is_apply_first_time = true;
    saved_val = 0;
    std::memset(stored_val, 0, sizeof stored_val);
  }
};

TEST_F(GpuCapture, FirstCallReadsTheNodeAndTheRestoreWritesItBack) {
  const Sent raise =
      send({.stamp = Stamp::fresh, .value = 90, .node_code = model::code::gpu_boost});

  EXPECT_EQ(raise.result, 2);
  EXPECT_STREQ(stored_val, gpu_text_at_boot);
  EXPECT_EQ(saved_val, gpu_percent_at_boot);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(raise.stores, std::vector<Store>{taken(gpu_node, "90", "90")});
  EXPECT_EQ(read_node(gpu_boost_path).text, "90\n");

  const Sent restore =
      send({.stamp = Stamp::none, .value = -1, .node_code = model::code::gpu_boost});

  EXPECT_EQ(restore.result, 2);
  EXPECT_EQ(restore.stores, std::vector<Store>{taken(gpu_node, "60", "60")});
  EXPECT_EQ(read_node(gpu_boost_path).text, gpu_text_at_boot);
}

}  // namespace
}  // namespace vanto::device
