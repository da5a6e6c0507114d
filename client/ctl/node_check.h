// SPDX-License-Identifier: Apache-2.0
// `vanto-ctl check`: the device check (device/check/device_check.h), run on
// the loaded library, the same check that vanto-node-check runs.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device_check.h"
#include "library.h"
#include "library_nodes.h"

namespace vanto::ctl {

using node_check::CheckReport;

// The nodes at their own paths, or under root when given.
CheckReport check_nodes(const Library& library, const std::vector<LibraryNode>& nodes,
                        const std::optional<std::string>& root);

// The report in lines, or as one JSON document.
inline void print_check(const CheckReport& report, std::ostream& out) {
  out << node_check::report_text(report);
}
inline void print_check_json(const CheckReport& report, std::ostream& out) {
  out << node_check::report_json(report);
}

}  // namespace vanto::ctl
