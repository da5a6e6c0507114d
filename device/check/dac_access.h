// SPDX-License-Identifier: Apache-2.0
// Whether a file's owner, group and mode let a process in: the discretionary
// half of the kernel's decision, taken apart from SELinux's so that a refusal
// can be put down to the one that made it.
#pragma once

#include <sys/types.h>

#include <vector>

namespace vanto::node_check {

struct ProcessIds {
  uid_t user = 0;   // effective
  gid_t group = 0;  // effective
  std::vector<gid_t> groups;
};

// This process's effective ids and supplementary groups.
ProcessIds process_ids();

// Whether the mode alone lets ids open a file of that owner, group and mode
// for what (R_OK, W_OK or both). The superuser passes, as its capability to
// override the mode lets it.
bool mode_permits(const ProcessIds& ids, uid_t owner, gid_t group, mode_t mode, int what);

}  // namespace vanto::node_check
