// SPDX-License-Identifier: Apache-2.0
#include "vanto_ctl_run.h"

#include <unistd.h>

#include <optional>
#include <utility>

#include "sibling_program.h"

namespace vanto::device {
namespace {

// A run whose stamp aged out while the VM's CPU was not running (vanto-ctl
// then says "stale") says nothing of what the kernel does with a fresh one,
// and is made again, up to this many times.
constexpr int run_attempts = 3;

CtlRun run(const std::optional<std::string>& context, const std::vector<std::string>& args,
           std::size_t expected_denials) {
  std::vector<std::string> words;
  if (context) {
    words = {*context, sibling_program("vanto-ctl")};
  }
  words.insert(words.end(), args.begin(), args.end());
  const std::string program = sibling_program(context ? "vanto_exec_in_domain" : "vanto-ctl");
  for (int attempt = 1;; ++attempt) {
    const StoreWatch stores;
    const std::optional<DenialWatch> denials =
        context ? std::optional<DenialWatch>(std::in_place) : std::nullopt;
    // The suite's own standard input, which a run in another domain may use;
    // a pipe of this domain's it could not read.
    testing::ProgramRun ran = testing::run_program_onto(program, words, {.in = STDIN_FILENO});
    const bool aged = ran.err.find("stale") != std::string::npos;
    // The denials of a run made again are waited for too, so that the next
    // run's do not take them in.
    std::vector<Denial> met = denials ? denials->denials(expected_denials) : std::vector<Denial>{};
    if (!aged || attempt == run_attempts) {
      return {std::move(ran), stores.stores(), std::move(met)};
    }
  }
}

}  // namespace

CtlRun run_vanto_ctl(const std::vector<std::string>& args) { return run(std::nullopt, args, 0); }

CtlRun run_vanto_ctl_in(const std::string& context, const std::vector<std::string>& args,
                        std::size_t expected_denials) {
  return run(context, args, expected_denials);
}

}  // namespace vanto::device
