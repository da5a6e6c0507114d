// SPDX-License-Identifier: Apache-2.0
// vanto-ctl against the device kernel's nodes: its check finds every node
// ready and writes nothing, and a short run sends each request to its node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "kernel_record.h"
#include "program_run.h"
#include "sibling_program.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

using testing::ProgramRun;
using testing::run_program;

// Runs vanto-ctl with args and collects the stores it made. A run whose stamp
// aged out while the VM's CPU was not running (vanto-ctl then says "stale") is
// made again, up to this many times.
constexpr int run_attempts = 3;

struct CtlRun {
  ProgramRun run;
  std::vector<Store> stores;
};

CtlRun run_vanto_ctl(const std::vector<std::string>& args) {
  for (int attempt = 1;; ++attempt) {
    const StoreWatch watch;
    ProgramRun run = run_program(sibling_program("vanto-ctl"), args);
    const bool aged = run.err.find("stale") != std::string::npos;
    if (!aged || attempt == run_attempts) {
      return {std::move(run), watch.stores()};
    }
  }
}

using VantoCtl = DeviceTest<>;

TEST_F(VantoCtl, CheckFindsEveryNodeReadyAndWritesNothing) {
  std::vector<const char*> paths(std::begin(cpu_boost_path), std::end(cpu_boost_path));
  paths.insert(paths.end(), {gpu_boost_path, high_cpu_util_boost_path, low_latency_boost_path,
                             thread_pipeline_path});

  const CtlRun check = run_vanto_ctl({"check"});

  EXPECT_EQ(check.run.exit_status, 0) << check.run.out << check.run.err;
  for (const char* path : paths) {
    EXPECT_NE(check.run.out.find(std::string(path) + "\tok: "), std::string::npos)
        << path << " in:\n"
        << check.run.out;
  }
  EXPECT_NE(check.run.out.find("stamp\tok: "), std::string::npos) << check.run.out;
  EXPECT_EQ(check.stores, std::vector<Store>{});
}

TEST_F(VantoCtl, RunSendsEachRequestToItsNode) {
  const CtlRun run =
      run_vanto_ctl({"cpu-boost", "5", "55", "gpu-boost", "90", "gpu-restore", "low-latency", "321",
                     "pipeline", "--release", "321", "cpu-reset", "5"});

  EXPECT_EQ(run.run.exit_status, 0) << run.run.out << run.run.err;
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
