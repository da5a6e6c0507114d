// SPDX-License-Identifier: Apache-2.0
// The kit's settings for one device: the client's user and group (the boost
// service's too), how the CPUs share their frequency policies, and where the
// GPU node really is.
#pragma once

#include <string>
#include <vector>

#include "settings_reader.h"

namespace vanto::kit {

// CPUs first_cpu to last_cpu share one cpufreq policy, named after the first:
// policy<first_cpu>.
struct CpuPolicy {
  int first_cpu = 0;
  int last_cpu = 0;
};

struct KitSettings {
  std::string client_user;
  std::string client_group;
  // Every CPU of the library's in exactly one policy, in ascending order.
  std::vector<CpuPolicy> cpu_policies;
  // The GPU node's own path, where the /sys/class link leads, and where the
  // file sets it (FILE:LINE), for a fault found with the library's nodes.
  std::string gpu_node;
  std::string gpu_node_where;
};

// The settings of the file at path, its lines read by the settings reader.
// Throws SettingsError naming the line and the setting at fault.
[[nodiscard]] KitSettings read_settings(const std::string& path);

// The settings of the reader's lines of the file at path.
[[nodiscard]] KitSettings parse_settings(const std::string& path,
                                         const std::vector<SettingLine>& lines);

// The policy that the CPU shares: the one whose range holds it.
[[nodiscard]] const CpuPolicy& policy_of(const KitSettings& settings, int cpu);

}  // namespace vanto::kit
