// SPDX-License-Identifier: Apache-2.0
// vanto-ctl --service: raising requests sent through the boost service over
// one connection (libzel-vanto-client) and held while vanto-ctl runs, since
// the service ends a client's requests when its connection closes; and the
// service's listing of every client's active requests.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "command_line.h"

namespace vanto::ctl {

// Why subcommand's step cannot go through the service (the service takes
// raises, and a request there ends with the client that holds it); empty
// when it can.
std::string service_refusal(const std::string& subcommand, const Step& step);

// Carries out step through the service at socket. Each request's line is
// written to out (a refusal's to stderr) and flush_out called before
// vanto-ctl waits: until the last of them ends as the service tells (its
// --for, or the service's maximum), or when any has no --for, until SIGINT
// or SIGTERM; then its requests are released. False
// when the service refused a request (every request of the run is then ended
// at once) or a release failed. Throws when the service cannot be reached.
bool run_through_service(const std::string& socket, const Step& step, std::ostream& out,
                         const std::function<void()>& flush_out);

}  // namespace vanto::ctl
