// SPDX-License-Identifier: Apache-2.0
// vanto-ctl run by the device suite, in the suite's SELinux domain or in
// another: what it printed, and what the kernel received and refused meanwhile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kernel_log.h"
#include "kernel_record.h"
#include "program_run.h"

namespace vanto::device {

struct CtlRun {
  testing::ProgramRun run;
  std::vector<Store> stores;
  std::vector<Denial> denials;  // collected only for a run in another domain
};

// Runs vanto-ctl with args in the suite's domain.
CtlRun run_vanto_ctl(const std::vector<std::string>& args);

// Runs vanto-ctl with args in the domain of context, through the exec helper,
// and collects the enforced denials it met, waiting for at least expected.
CtlRun run_vanto_ctl_in(const std::string& context, const std::vector<std::string>& args,
                        std::size_t expected_denials);

}  // namespace vanto::device
