// SPDX-License-Identifier: Apache-2.0
// glibc's heap tagging on a CPU with memory tagging (MTE), in synchronous
// mode (GLIBC_TUNABLES=glibc.mem.tagging=3): a store past an allocation's
// granules faults at once, with SIGSEGV and the code SEGV_MTESERR. Skipped in
// a process that does not run with synchronous tag checks: a CPU or kernel
// without MTE, or the tunable not set.
#include <gtest/gtest.h>
#include <malloc.h>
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

TEST(MteHeap, AStorePastTheAllocationFaultsAtOnce) {
  if (!synchronous_tag_checks()) {
    GTEST_SKIP() << "no synchronous MTE tag checks in this process (no MTE here, or "
                    "GLIBC_TUNABLES=glibc.mem.tagging=3 not set)";
  }
  const pid_t child = fork_child([] {
    struct sigaction action {};
    action.sa_sigaction = exit_with_the_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGSEGV, &action, nullptr);
    auto* const buffer = static_cast<volatile char*>(std::malloc(32));
    // The first byte of the granule after the allocation's last one.
    const std::size_t past =
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the size, read, not stored
        (malloc_usable_size(const_cast<char*>(buffer)) + granule - 1) / granule * granule;
    buffer[past] = 1;
  });
  const std::optional<int> status = wait_for_child(child);
  ASSERT_TRUE(status) << "the child never ended";
  ASSERT_TRUE(WIFEXITED(*status)) << "the child ended by a signal not handled";
  EXPECT_EQ(WEXITSTATUS(*status), exit_tag_fault)
      << (WEXITSTATUS(*status) == 0 ? "the store past the allocation went through"
                                    : "the fault was not a synchronous tag check fault");
}

}  // namespace
}  // namespace vanto::testing
