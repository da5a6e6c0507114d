// SPDX-License-Identifier: Apache-2.0
// SELinux contexts as the kernel reports them: a file's label and the domain
// this process runs in. Read straight from the kernel, without libselinux, so
// that the check needs nothing beyond the C library.
#pragma once

#include <string>

namespace vanto::node_check {

struct SecurityContext {
  std::string context;  // empty when there is none
  int error = 0;        // why there is none
};

// The label of the file at path (following symlinks, as the library's open
// does): its security.selinux attribute.
SecurityContext file_label(const std::string& path);

// The domain of this process: /proc/self/attr/current.
SecurityContext process_domain();

// Whether an error of file_label means that the kernel keeps no label there
// (no SELinux, or a file system without the attribute).
bool means_no_label(int error);

}  // namespace vanto::node_check
