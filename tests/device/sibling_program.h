// SPDX-License-Identifier: Apache-2.0
// The programs the suite runs lie beside it in the VM's image.
#pragma once

#include <string>

namespace vanto::device {

// The path of the program called name in the suite's own directory.
std::string sibling_program(const std::string& name);

}  // namespace vanto::device
