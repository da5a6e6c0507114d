// SPDX-License-Identifier: Apache-2.0
// SELinux contexts as the device kernel reports them: a file's label, read
// from its security.selinux attribute, and the calling process's domain.
#pragma once

#include <string>

namespace vanto::device {

// The label of the file that path leads to, following links; empty when the
// kernel gives none.
std::string file_label(const std::string& path);

// The label of the link at path itself.
std::string link_label(const std::string& path);

// The context this process runs in, from /proc/self/attr/current.
std::string own_context();

}  // namespace vanto::device
