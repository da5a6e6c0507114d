// SPDX-License-Identifier: Apache-2.0
// glibc's heap tagging on a CPU with memory tagging (MTE), in synchronous
// mode (GLIBC_TUNABLES=glibc.mem.tagging=3): a store past an allocation's
// granules faults at once, with SIGSEGV and the code SEGV_MTESERR. Skipped in
// a process that does not run with synchronous tag checks: a CPU or kernel
// without MTE, or the tunable not set.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "vanto_support/child_process.h"

namespace vanto::testing {
namespace {

// The kernel's si_code of a synchronous tag check fault, which older C
// library headers lack.
constexpr int segv_mteserr = 9;
constexpr int exit_tag_fault = 42;
constexpr int exit_other_fault = 43;
constexpr std::size_t granule = 16;

extern "C" void exit_with_the_fault(int /*signal*/, siginfo_t* info, void* /*context*/) {
  _exit(info->si_code == segv_mteserr ? exit_tag_fault : exit_other_fault);
}

bool synchronous_tag_checks() {
  const int control = prctl(PR_GET_TAGGED_ADDR_CTRL, 0, 0, 0, 0);
  return control >= 0 && (static_cast<unsigned long>(control) & PR_MTE_TCF_SYNC) != 0;
}

// A store of one byte just past a block of whole granules: the granule after
// the block's last one holds the next chunk's header, whose tag differs.
class MteHeap : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MteHeap, AStoreOneBytePastTheBlockFaultsAtOnce) {
  if (!synchronous_tag_checks()) {
    GTEST_SKIP() << "no synchronous MTE tag checks in this process (no MTE here, or "
                    "GLIBC_TUNABLES=glibc.mem.tagging=3 not set)";
  }
  const std::size_t size = GetParam();
  const pid_t child = fork_child([size] {
    struct sigaction action {};
    action.sa_sigaction = exit_with_the_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGSEGV, &action, nullptr);
    auto* const buffer = static_cast<volatile char*>(std::malloc(size));
    buffer[size] = 1;
  });
  const std::optional<int> status = wait_for_child(child);
  ASSERT_TRUE(status) << "the child never ended";
  ASSERT_TRUE(WIFEXITED(*status)) << "the child ended by a signal not handled";
  EXPECT_EQ(WEXITSTATUS(*status), exit_tag_fault)
      << (WEXITSTATUS(*status) == 0 ? "the store past the block went through"
                                    : "the fault was not a synchronous tag check fault");
}

INSTANTIATE_TEST_SUITE_P(BlocksOfWholeGranules, MteHeap, ::testing::Values(granule, 2 * granule));

}  // namespace
}  // namespace vanto::testing
