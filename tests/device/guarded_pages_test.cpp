// SPDX-License-Identifier: Apache-2.0
// The library's code under the device kernel: its text mapped as BTI-guarded
// pages, BTI and pointer authentication as the kernel reports them, and the
// hardening tests' enforcement checks run here under a real kernel rather
// than user-mode emulation.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device_test.h"
#include "fixture/row_name.h"
#include "program_run.h"
#include "sibling_program.h"

namespace vanto::device {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> all;
  for (std::string word; stream >> word;) {
    all.push_back(word);
  }
  return all;
}

bool has_word(const std::vector<std::string>& all, const std::string& word) {
  return std::find(all.begin(), all.end(), word) != all.end();
}

// One mapping of /proc/self/smaps: its header line's fields and its VmFlags.
struct Mapping {
  std::string permissions;
  std::string path;
  std::vector<std::string> flags;
};

std::optional<Mapping> mapping_holding(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::optional<Mapping> found;
  bool in_mapping = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream header(line);
    // A header line starts with "START-END PERMISSIONS"; the fields of a
    // mapping start with a name and a colon.
    if (header >> std::hex >> start >> dash >> end && dash == '-') {
      in_mapping = start <= address && address < end;
      if (in_mapping) {
        const std::vector<std::string> fields = words(line);
        found = Mapping{fields.at(1), fields.size() > 5 ? fields.at(5) : "", {}};
      }
    } else if (in_mapping && line.rfind("VmFlags:", 0) == 0) {
      found->flags = words(line.substr(line.find(':') + 1));
    }
  }
  return found;
}

using GuardedPages = DeviceTest<>;

TEST_F(GuardedPages, LibrarysTextIsMappedWithTheBtFlag) {
  // The library's own address of its function, not a stub in this program.
  void* const function = dlsym(RTLD_DEFAULT, "apply_value");
  ASSERT_NE(function, nullptr);

  const std::optional<Mapping> text = mapping_holding(std::bit_cast<std::uintptr_t>(function));

  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->permissions, "r-xp");
  EXPECT_TRUE(text->path.ends_with("/libzel-vanto-secure.so")) << text->path;
  EXPECT_TRUE(has_word(text->flags, "bt"))
      << "VmFlags of " << text->path << ":" << ::testing::PrintToString(text->flags);
}

TEST_F(GuardedPages, KernelReportsBtiAndPointerAuthentication) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::vector<std::string> features;
  for (std::string line; std::getline(cpuinfo, line) && features.empty();) {
    if (line.rfind("Features", 0) == 0) {
      features = words(line.substr(line.find(':') + 1));
    }
  }

  EXPECT_NE(getauxval(AT_HWCAP2) & HWCAP2_BTI, 0U);
  EXPECT_NE(getauxval(AT_HWCAP) & HWCAP_PACA, 0U);
  EXPECT_TRUE(has_word(features, "bti")) << ::testing::PrintToString(features);
  EXPECT_TRUE(has_word(features, "paca")) << ::testing::PrintToString(features);
}

struct EnforcementRow {
  const char* name;  // the check, as the hardening test program names it
};

class Enforcement : public DeviceTest<::testing::TestWithParam<EnforcementRow>> {};

TEST_P(Enforcement, HardeningCheckPassesUnderTheKernel) {
  const testing::ProgramRun run =
      testing::run_program(sibling_program("vanto_branch_protection_test"), {GetParam().name});

  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(BranchProtection, Enforcement,
                         ::testing::Values(EnforcementRow{"bti"}, EnforcementRow{"pac"}),
                         testing::RowName{});

}  // namespace
}  // namespace vanto::device
