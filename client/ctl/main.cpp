// SPDX-License-Identifier: Apache-2.0
// vanto-ctl: a trusted client of zel-vanto-secure on the command line. It
// loads the library at run time, mints stamps with the build's constants and
// sends one request per subcommand.
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "command_line.h"
#include "invocation.h"
#include "library.h"
#include "library_nodes.h"
#include "node_root.h"
#include "request.h"
#include "request_outcome.h"
#include "sandbox.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::ctl {
namespace {

constexpr int success_status = 0;
constexpr int failure_status = 1;

bool needs_library(const Invocation& invocation) {
  return std::ranges::any_of(
      invocation.steps, [](const Step& step) { return !std::holds_alternative<PrintStamp>(step); });
}

// The loaded library, its nodes as they were at load, and the --root
// redirection of them while it lives.
struct Session {
  Library library;
  std::vector<LibraryNode> nodes;
  std::unique_ptr<NodeRoot> root;
};

// Carries out one step; false when it failed.
bool run_step(const Step& step, const std::optional<Session>& session) {
  return std::visit(
      [&session](const auto& action) -> bool {
        using Action = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<Action, PrintStamp>) {
          std::cout << hex_value(zel_vanto_secure_mint(action.payload)) << '\n';
          return true;
        } else if constexpr (std::is_same_v<Action, Request>) {
          const Outcome outcome = send_request(session->library, action);
          std::cout << outcome_line(session->library, action, outcome) << '\n';
          return outcome.result >= 0;
        } else if constexpr (std::is_same_v<Action, SandboxInit>) {
          init_sandbox(session->nodes, action.dir);
          std::cout << "sandbox " << action.dir << ": " << session->nodes.size()
                    << " nodes at their starting texts\n";
          return true;
        } else {
          return show_sandbox(session->nodes, action.dir, std::cout);
        }
      },
      step);
}

int run(const Invocation& invocation) {
  std::optional<Session> session;
  if (needs_library(invocation)) {
    session.emplace();
    session->library = load_library(invocation.library_file);
    session->nodes = library_nodes(session->library);
    if (invocation.root) {
      session->root = std::make_unique<NodeRoot>(session->nodes, *invocation.root);
    }
  }
  bool all_succeeded = true;
  for (const Step& step : invocation.steps) {
    all_succeeded = run_step(step, session) && all_succeeded;
    // Keeps the lines of the library's log (on stderr) in step with ours.
    std::cout.flush();
  }
  return all_succeeded ? success_status : failure_status;
}

}  // namespace
}  // namespace vanto::ctl

int main(int argc, char** argv) {
  using namespace vanto::ctl;
  try {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.invocation) {
      return parsed.exit_status;
    }
    return run(*parsed.invocation);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "vanto-ctl: " << error.what() << '\n';
    return failure_status;
  }
}
