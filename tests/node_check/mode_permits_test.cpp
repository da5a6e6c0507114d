// SPDX-License-Identifier: Apache-2.0
// The mode's half of the kernel's decision, as check puts a refusal down to
// the mode or to SELinux: one class of bits applies, owner before group before
// the rest, and the superuser passes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "dac_access.h"
#include "fixture/row_name.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using node_check::ProcessIds;
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

struct ModeRow {
  const char* name;
  ProcessIds ids;
  uid_t owner;
  gid_t group;
  mode_t mode;
  int what;
  bool permits;
};

class ModePermits : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ModePermits, AppliesOneClassOfBits) {
  const ModeRow& row = GetParam();
  EXPECT_EQ(node_check::mode_permits(row.ids, row.owner, row.group, row.mode, row.what),
            row.permits);
}

const ProcessIds shell{2000, 2000, {1004, 1007}};

INSTANTIATE_TEST_SUITE_P(
    Modes, ModePermits,
    ::testing::Values(
        ModeRow{"superuser_past_0444", {0, 0, {}}, 1000, 1000, 0444, W_OK, true},
        ModeRow{"others_on_0644", shell, 0, 0, 0644, W_OK, false},
        ModeRow{"others_read_0644", shell, 0, 0, 0644, R_OK, true},
        ModeRow{"others_on_0622", shell, 0, 0, 0622, W_OK, true},
        ModeRow{"outsider_on_kit_0220", shell, 1000, 1000, 0220, W_OK, false},
        ModeRow{"owner_on_kit_0220", {1000, 1000, {}}, 1000, 1000, 0220, W_OK, true},
        ModeRow{"supplementary_group_on_0220", shell, 1000, 1007, 0220, W_OK, true},
        ModeRow{"group_member_read_and_write_0660",
                {1001, 1000, {}},
                1000,
                1000,
                0660,
                R_OK | W_OK,
                true},
        ModeRow{"write_only_mode_refuses_a_read",
                {1000, 1000, {}},
                1000,
                1000,
                0220,
                R_OK | W_OK,
                false},
        // The owner's bits apply to the owner even where others' would let it in.
        ModeRow{"owner_held_to_its_own_bits", {1000, 1000, {}}, 1000, 0, 0466, W_OK, false},
        ModeRow{"group_held_to_its_own_bits", {1001, 1000, {}}, 0, 1000, 0646, W_OK, false}),
    RowName());

}  // namespace
}  // namespace vanto::testing
