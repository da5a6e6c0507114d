// SPDX-License-Identifier: Apache-2.0
#include "kit_nodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "kit_error.h"
#include "normal_path.h"
#include "vanto_rules/node_table.h"

namespace vanto::kit {
namespace {

// The SELinux types of device/sepolicy/vanto_nodes.te.
constexpr std::string_view cpu_boost_type = "vanto_sysfs_cpu_boost";
constexpr std::string_view gpu_boost_type = "vanto_sysfs_gpu_boost";
constexpr std::string_view sched_hint_type = "vanto_proc_sched_hint";

// The least modes that work: the client only writes the CPU boost nodes, and
// also reads the GPU node. A sysctl entry keeps its kernel's mode, which must
// let others write, since the client is not root and cannot own it.
constexpr unsigned int cpu_boost_mode = 0220;
constexpr unsigned int gpu_boost_mode = 0660;
constexpr unsigned int sched_hint_mode = 0622;

constexpr std::string_view sysfs_root = "/sys";
constexpr std::string_view proc_root = "/proc";
constexpr std::string_view cpu_directory = "/sys/devices/system/cpu/";
constexpr std::string_view class_directory = "/sys/class/";
constexpr std::string_view sysctl_directory = "/proc/sys/";

[[noreturn]] void unknown_layout(const LibraryNode& node, std::string_view expected) {
  throw KitError("the library's ", node.name, " path \"", node.path, "\" is not laid out as ",
                 expected, ", the only layout the kit knows");
}

// cpuN/cpufreq is a link to ../cpufreq/policyK, K the first CPU of N's
// policy; the governor's nodes live in the policy's directory.
KitNode cpu_boost_node(const LibraryNode& library, const KitSettings& settings) {
  const int cpu = library.cpu.value_or(-1);
  const std::string link = joined(cpu_directory, "cpu", std::to_string(cpu), "/cpufreq");
  if (!library.path.starts_with(link + "/")) {
    unknown_layout(library, joined(link, "/..."));
  }
  const std::string in_policy = library.path.substr(link.size());
  const CpuPolicy& policy = policy_of(settings, cpu);
  return KitNode{
      .library = library,
      .real_path =
          joined(cpu_directory, "cpufreq/policy", std::to_string(policy.first_cpu), in_policy),
      .link = link,
      .filesystem = Filesystem::sysfs,
      .user = settings.client_user,
      .group = settings.client_group,
      .mode = cpu_boost_mode,
      .mode_set_by = ModeSetBy::init,
      .type = std::string(cpu_boost_type),
      // Neither a cpufreq policy nor a governor's directory is a device:
      // the kernel sends no uevent for them, so ueventd never sees them.
  };
}

// /sys/class/<class>/<device> is a link to the device's own directory, which
// differs from device to device: the settings give the node's own path.
KitNode gpu_boost_node(const LibraryNode& library, const KitSettings& settings) {
  const std::string_view path = library.path;
  std::size_t link_end = std::string_view::npos;
  if (path.starts_with(class_directory)) {
    const std::size_t class_end = path.find('/', class_directory.size());
    if (class_end != std::string_view::npos) {
      link_end = path.find('/', class_end + 1);
    }
  }
  if (link_end == std::string_view::npos) {
    unknown_layout(library, "/sys/class/<class>/<device>/...");
  }
  const std::string link(path.substr(0, link_end));
  const std::string in_device(path.substr(link_end + 1));
  if (!settings.gpu_node.ends_with(joined("/", in_device))) {
    throw SettingsError(settings.gpu_node_where, ": VANTO_KIT_GPU_NODE=\"", settings.gpu_node,
                        "\" must end in /", in_device, ": the library reaches the node as ", link,
                        "/", in_device);
  }
  return KitNode{
      .library = library,
      .real_path = settings.gpu_node,
      .link = link,
      .filesystem = Filesystem::sysfs,
      .read_by_library = true,
      .user = settings.client_user,
      .group = settings.client_group,
      .mode = gpu_boost_mode,
      .mode_set_by = ModeSetBy::init,
      .type = std::string(gpu_boost_type),
      // A class device announces itself with a uevent, also when its driver
      // probes late, and ueventd then gives the node away.
      .ueventd =
          UeventdNode{
              .device =
                  settings.gpu_node.substr(0, settings.gpu_node.size() - in_device.size() - 1),
              .attribute = in_device,
          },
  };
}

KitNode sched_hint_node(const LibraryNode& library) {
  if (!library.path.starts_with(sysctl_directory)) {
    unknown_layout(library, "/proc/sys/...");
  }
  return KitNode{
      .library = library,
      .real_path = library.path,
      .filesystem = Filesystem::proc,
      .user = "root",
      .group = "root",
      .mode = sched_hint_mode,
      .mode_set_by = ModeSetBy::kernel,
      .type = std::string(sched_hint_type),
  };
}

}  // namespace

std::vector<KitNode> kit_nodes(const std::vector<LibraryNode>& library,
                               const KitSettings& settings) {
  std::vector<KitNode> nodes;
  nodes.reserve(library.size());
  for (const LibraryNode& node : library) {
    if (!is_normal_path(node.path)) {
      throw KitError("the library's ", node.name, " path \"", node.path,
                     R"(" is not a normal path (no ".", ".." or empty component, no blank))");
    }
    // Each kind's layout follows from what the node table says of it: a
    // per-CPU node lies in its CPU's cpufreq policy, the captured node in
    // the GPU's class device, a thread-hint node is a sysctl entry.
    const auto kind = rules::node_kind(static_cast<rules::NodeIndex>(node.index));
    if (kind && kind->per_cpu) {
      nodes.push_back(cpu_boost_node(node, settings));
    } else if (kind && kind->captured) {
      nodes.push_back(gpu_boost_node(node, settings));
    } else if (kind && kind->text_form == rules::NodeTextForm::thread_hint) {
      nodes.push_back(sched_hint_node(node));
    } else {
      throw KitError("the kit has no label or mode for the library's ", node.name, " node");
    }
  }
  return nodes;
}

std::string label_of(const KitNode& node) { return joined("u:object_r:", node.type, ":s0"); }

std::string mode_text(unsigned int mode) {
  std::array<char, 8> text{};
  (void)std::snprintf(text.data(), text.size(), "%04o", mode);
  return text.data();
}

std::vector<const KitNode*> nodes_by_real_path(const std::vector<KitNode>& nodes) {
  std::vector<const KitNode*> distinct;
  for (const KitNode& node : nodes) {
    const auto same_path = [&node](const KitNode* other) {
      return other->real_path == node.real_path;
    };
    const auto found = std::find_if(distinct.begin(), distinct.end(), same_path);
    if (found == distinct.end()) {
      distinct.push_back(&node);
      continue;
    }
    const KitNode& first = **found;
    if (first.type != node.type || first.user != node.user || first.group != node.group ||
        first.mode != node.mode) {
      throw KitError("the library's ", first.library.path, " and ", node.library.path, " are both ",
                     node.real_path, " but need different labels or owners");
    }
  }
  return distinct;
}

std::string path_in_filesystem(const KitNode& node) {
  const std::string_view root = node.filesystem == Filesystem::sysfs ? sysfs_root : proc_root;
  return node.real_path.substr(root.size());
}

}  // namespace vanto::kit
