// SPDX-License-Identifier: Apache-2.0
// What one run of vanto-ctl was asked to do: the library to load, where its
// nodes live, and the steps to carry out, in order, in this one process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "request.h"

namespace vanto::ctl {

struct PrintStamp {
  std::uint16_t payload;
};

struct SandboxInit {
  std::string dir;
};

struct SandboxShow {
  std::string dir;
};

using Step = std::variant<Request, PrintStamp, SandboxInit, SandboxShow>;

struct Invocation {
  std::string library_file;
  std::optional<std::string> root;
  std::vector<Step> steps;
};

}  // namespace vanto::ctl
