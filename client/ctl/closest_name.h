// SPDX-License-Identifier: Apache-2.0
// The name a mistyped word most likely meant, for "did you mean" in a usage
// error.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vanto::ctl {

// The name nearest to word by edit distance (insertions, deletions,
// substitutions and swaps of neighbours), if it lies within a third of the
// name's length, at least 1 and at most 3; the first in names on a tie.
std::optional<std::string> closest_name(const std::string& word,
                                        const std::vector<std::string>& names);

}  // namespace vanto::ctl
