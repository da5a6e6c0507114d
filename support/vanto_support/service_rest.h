// SPDX-License-Identifier: Apache-2.0
// A boost service at rest, once every client has gone: it lists no request
// and every node holds the text that puts it back. A hang-up is seen by the
// service a moment after the client closes, so the service is given a while.
#pragma once

#include <string>

#include "vanto_support/service_sandbox.h"

namespace vanto::testing {

// Waits (for at most a second) until the service over the sandbox lists no
// active request, then checks every node. Returns why it is not at rest (the
// requests still listed, a listing that failed, the nodes not put back), or an
// empty string when it is.
[[nodiscard]] std::string service_rest_fault(const ServiceSandbox& sandbox);

}  // namespace vanto::testing
