// SPDX-License-Identifier: Apache-2.0
#include "boost_service.h"
#include "kit_files.h"

namespace vanto::kit {
namespace {

// Nodes whose mode the kernel sets are skipped, so the result is empty when init sets none.
std::string ownership_commands(const std::vector<const KitNode*>& nodes) {
  std::string text;
  for (const KitNode* node : nodes) {
    if (node->mode_set_by == ModeSetBy::init) {
      text += "    chown " + node->user + " " + node->group + " " + node->real_path + "\n";
      // chmod follows chown because a change of owner can clear set-id bits; the mode written last
      // is the one that stands.
      text += "    chmod " + mode_text(node->mode) + " " + node->real_path + "\n";
    }
  }
  return text;
}

}  // namespace

// Builds the whole fragment from one list of distinct nodes. Two nodes set by init and one set by
// the kernel give one comment line and four commands, written under both triggers.
std::string init_fragment_text(const std::vector<KitNode>& nodes) {
  const std::vector<const KitNode*> distinct = nodes_by_real_path(nodes);
  std::string text =
      generated_file_header() +
      "#\n"
      "# Gives zel-vanto-secure's sysfs nodes to the trusted client's user and\n"
      "# group, with the least mode that works, then starts the boost service,\n"
      "# which runs as them (vanto-boostd.rc). chown and chmod here do not follow\n"
      "# links, so the lines name the nodes' own paths. From /vendor/etc/init the\n"
      "# fragment runs in vendor_init, which the kit's policy lets set them.\n"
      "#\n"
      "# The /proc/sys nodes are not given away: the kernel refuses chown and chmod\n"
      "# of a sysctl entry and decides from the mode its driver declares, which\n"
      "# must let others write. Any user may then write them, as far as file modes\n"
      "# go; the kit's SELinux policy decides who does:\n";
  // These nodes appear only as comment lines, which init ignores.
  for (const KitNode* node : distinct) {
    if (node->mode_set_by == ModeSetBy::kernel) {
      text += "#   " + node->real_path + ", mode " + mode_text(node->mode) + " in its driver\n";
    }
  }
  // Built once and used twice, so the two triggers cannot differ in owner or mode.
  const std::string commands = ownership_commands(distinct);
  // The boost service starts once its nodes are its own.
  text += "\non boot\n" + commands + "    start " + std::string(service_name) + "\n";
  // The second block leaves out the start command: it only repeats the ownership and modes.
  text +=
      "\n"
      "# Again once boot has completed: a cpufreq driver or governor that starts\n"
      "# late makes its nodes after \"on boot\", owned by root, and sends no uevent.\n"
      "on property:sys.boot_completed=1\n" +
      commands;
  return text;
}

}  // namespace vanto::kit
