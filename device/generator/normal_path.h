// SPDX-License-Identifier: Apache-2.0
// A path as the kernel names a node: absolute, and every component a name of
// its own. genfscon lines and init's chown match a path as written, so one
// with "." or ".." components, an empty one ("//") or a blank would label or
// give away nothing, or something else.
#pragma once

#include <string_view>

namespace vanto::kit {

// Whether path starts with '/' and each component is neither empty, "." nor
// "..", and holds no blank or control character.
[[nodiscard]] bool is_normal_path(std::string_view path);

}  // namespace vanto::kit
