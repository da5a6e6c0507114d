// SPDX-License-Identifier: Apache-2.0
// HWASan, the platform's memory checker for arm64, reports each kind of
// fault that a HWASan build is there to catch, in the test's own memory and
// in the library's: each row commits its fault in a child of its own, and the
// child's report must name the fault's cause. Built in every arm64 tree; the
// rows skip where the program was built without HWASan. A HWASan program
// needs a kernel with 48-bit virtual addresses and the tagged address ABI
// (its shadow and tagged pointers), so it runs in the device VM, never under
// qemu-user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "fixture/row_name.h"
#include "vanto_support/child_process.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

#if defined(__has_feature)
#if __has_feature(hwaddress_sanitizer)
constexpr bool built_with_hwasan = true;
#else
constexpr bool built_with_hwasan = false;
#endif
#else
constexpr bool built_with_hwasan = false;
#endif

// An index the compiler cannot see through, so that each fault is made.
std::size_t opaque(std::size_t index) {
  volatile std::size_t kept = index;
  return kept;
}

std::array<char, 32> test_global{};

char heap_overflow() {
  const auto buffer = std::make_unique<char[]>(32);
  return static_cast<volatile char*>(buffer.get())[opaque(32)];
}

char global_overflow() { return static_cast<volatile char*>(test_global.data())[opaque(32)]; }

[[gnu::noinline]] char stack_overflow() {
  std::array<char, 32> local{};
  return static_cast<volatile char*>(local.data())[opaque(32)];
}

char use_after_free() {
  auto* const buffer = new char[32];
  // Read back through a volatile copy, which no compiler follows to the delete.
  volatile char* volatile kept = buffer;
  delete[] buffer;
  return kept[opaque(0)];
}

// The library's own buffer, one byte past its end.
char past_stored_val() {
  return static_cast<volatile char*>(stored_val)[opaque(ZEL_VANTO_SECURE_STORED_VAL_SIZE)];
}

struct FaultRow {
  const char* name;
  char (*fault)();
  const char* cause;  // HWASan's "Cause:" line names it
};

class HwasanFaults : public ::testing::TestWithParam<FaultRow> {};

// The child's stderr, whole, and how it ended.
struct ChildEnd {
  std::string said;
  std::optional<int> status;
};

ChildEnd commit_in_child(char (*fault)()) {
  std::array<int, 2> pipe_ends{-1, -1};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    return {};
  }
  const pid_t child = fork_child([&] {
    (void)dup2(pipe_ends[1], STDERR_FILENO);
    (void)fault();
  });
  ::close(pipe_ends[1]);
  ChildEnd end;
  std::array<char, 4096> chunk{};
  for (ssize_t count = 0; (count = ::read(pipe_ends[0], chunk.data(), chunk.size())) > 0;) {
    end.said.append(chunk.data(), static_cast<std::size_t>(count));
  }
  ::close(pipe_ends[0]);
  end.status = wait_for_child(child);
  return end;
}

TEST_P(HwasanFaults, AreReportedWithTheirCause) {
  if (!built_with_hwasan) {
    GTEST_SKIP() << "built without HWASan (the arm64-linux-hwasan tree has it)";
  }
  const FaultRow& row = GetParam();
  const ChildEnd end = commit_in_child(row.fault);
  ASSERT_TRUE(end.status) << "the faulting child never ended";
  EXPECT_FALSE(WIFEXITED(*end.status) && WEXITSTATUS(*end.status) == 0)
      << "the child ran on after its fault";
  EXPECT_NE(end.said.find("ERROR: HWAddressSanitizer: tag-mismatch"), std::string::npos)
      << end.said;
  EXPECT_NE(end.said.find(std::string("Cause: ") + row.cause), std::string::npos) << end.said;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, HwasanFaults,
    ::testing::Values(FaultRow{"heap", heap_overflow, "heap-buffer-overflow"},
                      FaultRow{"global", global_overflow, "global-overflow"},
                      FaultRow{"stack", stack_overflow, "stack tag-mismatch"},
                      FaultRow{"use_after_free", use_after_free, "use-after-free"},
                      FaultRow{"past_stored_val", past_stored_val, "global-overflow"}),
    RowName{});

}  // namespace
}  // namespace vanto::testing
