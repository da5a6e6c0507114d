// SPDX-License-Identifier: Apache-2.0
// What the kit makes of each of the library's nodes on one device: the path
// to label and to give away, the link crossed on the way, the owner, the mode
// and the SELinux label the node must carry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit_settings.h"
#include "library_nodes.h"

namespace vanto::kit {

enum class Filesystem { sysfs, proc };

// Who sets a node's owner and mode: the kit's init fragment, or the kernel
// alone (a sysctl entry refuses chown and chmod).
enum class ModeSetBy { init, kernel };

// A node that ueventd can give away when its device appears: the device's
// directory, as ueventd.rc names it, and the node's path within it.
struct UeventdNode {
  std::string device;
  std::string attribute;
};

struct KitNode {
  LibraryNode library;
  // The node's own path, with no link in it: where labels and chown apply.
  std::string real_path;
  // The link that the library's path crosses, if any.
  std::optional<std::string> link{};
  Filesystem filesystem = Filesystem::sysfs;
  // Whether the library also reads the node (the GPU node's capture).
  bool read_by_library = false;
  std::string user;
  std::string group;
  unsigned int mode = 0;
  ModeSetBy mode_set_by = ModeSetBy::init;
  // The SELinux type, as device/sepolicy declares it.
  std::string type;
  std::optional<UeventdNode> ueventd{};
};

// One KitNode per library node, in the same order. Throws KitError for a
// path whose layout the kit does not know, or settings that do not fit it.
[[nodiscard]] std::vector<KitNode> kit_nodes(const std::vector<LibraryNode>& library,
                                             const KitSettings& settings);

// The node's label: u:object_r:<type>:s0.
[[nodiscard]] std::string label_of(const KitNode& node);

// The mode as four octal digits, "0220".
[[nodiscard]] std::string mode_text(unsigned int mode);

// The path within its file system's root, as genfs_contexts names it.
[[nodiscard]] std::string path_in_filesystem(const KitNode& node);

// The genfs_contexts line that labels the node, without its newline.
[[nodiscard]] std::string genfscon_line(const KitNode& node);

// One node per own path, the first of those that share it (the CPUs of one
// policy share their boost node). Throws KitError when nodes that share a
// path disagree on its label, owner or mode.
[[nodiscard]] std::vector<const KitNode*> nodes_by_real_path(const std::vector<KitNode>& nodes);

}  // namespace vanto::kit
