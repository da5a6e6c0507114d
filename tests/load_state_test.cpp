// SPDX-License-Identifier: Apache-2.0
// The library's state as it is at load, before any call: run as its own
// executable so that nothing has touched the variables yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

namespace {

TEST(LoadState, EveryVariableHoldsItsInitialValue) {
  EXPECT_EQ(key_code, VANTO_ACCESS_CONSTANT);
  EXPECT_TRUE(is_apply_first_time);
  EXPECT_EQ(saved_val, 0);
  EXPECT_EQ(sizeof stored_val, 150U);
  EXPECT_TRUE(
      std::all_of(std::begin(stored_val), std::end(stored_val), [](char c) { return c == '\0'; }));

  ASSERT_EQ(std::size(cpu_boost_path), 8U);
  for (int cpu = 0; cpu < 8; ++cpu) {
    EXPECT_EQ(std::string(cpu_boost_path[cpu]),
              "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/drem/boost");
  }
  EXPECT_STREQ(gpu_boost_path, "/sys/class/mavo/mavo-3d0/devfreq/mod_percent");
  EXPECT_STREQ(high_cpu_util_boost_path, "/proc/sys/drem/sched_per_task_boost");
  EXPECT_STREQ(low_latency_boost_path, "/proc/sys/drem/sched_low_latency");
  EXPECT_STREQ(thread_pipeline_path, "/proc/sys/drem/sched_pipeline");
}

}  // namespace
