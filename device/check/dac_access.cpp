// SPDX-License-Identifier: Apache-2.0
#include "dac_access.h"

#include <unistd.h>

#include <algorithm>

namespace vanto::node_check {

ProcessIds process_ids() {
  ProcessIds ids{geteuid(), getegid(), {}};
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    ids.groups.resize(static_cast<std::size_t>(count));
    const int got = getgroups(count, ids.groups.data());
    ids.groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return ids;
}

bool mode_permits(const ProcessIds& ids, uid_t owner, gid_t group, mode_t mode, int what) {
  if (ids.user == 0) {
    return true;
  }
  // The kernel takes the owner's bits for the owner, the group's for a member,
  // and the others' for the rest: never more than one class.
  unsigned int shift = 0;
  if (ids.user == owner) {
    shift = 6;
  } else if (ids.group == group || std::ranges::find(ids.groups, group) != ids.groups.end()) {
    shift = 3;
  }
  const unsigned int bits = (static_cast<unsigned int>(mode) >> shift) & 07U;
  const unsigned int wanted = ((what & R_OK) != 0 ? 04U : 0U) | ((what & W_OK) != 0 ? 02U : 0U);
  return (bits & wanted) == wanted;
}

}  // namespace vanto::node_check
