// SPDX-License-Identifier: Apache-2.0
// vanto-ctl against the device kernel's nodes: its check finds every node
// ready and writes nothing, and a short run sends each request to its node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "kernel_record.h"
#include "vanto_ctl_run.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

using VantoCtl = DeviceTest<>;

TEST_F(VantoCtl, CheckFindsEveryNodeReadyAndWritesNothing) {
  // The paths come from the library's own variables, so the check is held to whatever the library
  // would write to, with one entry for each CPU even where CPUs share a node.
  std::vector<const char*> paths(std::begin(cpu_boost_path), std::end(cpu_boost_path));
  paths.insert(paths.end(), {gpu_boost_path, high_cpu_util_boost_path, low_latency_boost_path,
                             thread_pipeline_path});

  const CtlRun check = run_vanto_ctl({"check"});

  EXPECT_EQ(check.run.exit_status, 0) << check.run.out << check.run.err;
  for (const char* path : paths) {
    // The tab right after the path keeps a path from matching the line of a longer one that begins
    // with it.
    EXPECT_NE(check.run.out.find(std::string(path) + "\tok: "), std::string::npos)
        << path << " in:\n"
        << check.run.out;
  }
  EXPECT_NE(check.run.out.find("stamp\tok: "), std::string::npos) << check.run.out;
  EXPECT_EQ(check.stores, std::vector<Store>{});
}

TEST_F(VantoCtl, RunSendsEachRequestToItsNode) {
  // Each quoted argument is one whole request, and all six go through a single run.
  const CtlRun run = run_vanto_ctl({"batch", "cpu-boost 5 55", "gpu-boost 90", "gpu-restore",
                                    "low-latency 321", "pipeline --release 321", "cpu-reset 5"});

  EXPECT_EQ(run.run.exit_status, 0) << run.run.out << run.run.err;
  // Order and count both matter here. CPU 5 belongs to policy4, so "cpu-boost 5 55" arrives there
  // as 55 and "cpu-reset 5" as 0; "pipeline --release 321" arrives as "321 0".
  EXPECT_EQ(run.stores, (std::vector<Store>{
                            taken(policy4_boost, "55", "55"),
                            taken(gpu_node, "90", "90"),
                            taken(gpu_node, "60", "60"),
                            taken(low_latency_node, "321 1", "321 1"),
                            taken(pipeline_node, "321 0", "321 0"),
                            taken(policy4_boost, "0", "0"),
                        }));
}

}  // namespace
}  // namespace vanto::device
