// SPDX-License-Identifier: Apache-2.0
#include "kit_files.h"

namespace vanto::kit {

// Writes ueventd.rc lines for the nodes that carry a ueventd entry, one per distinct real path;
// the others are passed over.
std::string ueventd_lines_text(const std::vector<KitNode>& nodes) {
  std::string text =
      generated_file_header() +
      "#\n"
      "# Lines for the device's own /vendor/etc/ueventd.rc: ueventd gives a node\n"
      "# away when its device appears, also when the driver probes after \"on boot\".\n"
      "# Only nodes of a device can be given here. A cpufreq policy and its\n"
      "# governor's directory are no devices and send no uevent, so the init\n"
      "# fragment gives the CPU boost nodes away; /proc/sys nodes keep their mode.\n";
  for (const KitNode* node : nodes_by_real_path(nodes)) {
    if (node->ueventd) {
      // Fields in ueventd's order for sysfs attributes: device directory, attribute, mode, user,
      // group. Attribute "a/b" under /sys/devices/x starts the line "/sys/devices/x a/b 0660".
      text += node->ueventd->device + " " + node->ueventd->attribute + " " + mode_text(node->mode) +
              " " + node->user + " " + node->group + "\n";
    }
  }
  return text;
}

}  // namespace vanto::kit
