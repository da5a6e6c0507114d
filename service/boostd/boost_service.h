// SPDX-License-Identifier: Apache-2.0
// vanto-boostd's loop: one thread, one epoll set holding the listening
// socket, every client's connection, a timerfd armed for the nearest end of a
// request (disarmed while none has one) and a signalfd for SIGTERM and
// SIGINT. Nothing polls: the service sleeps until a client, a signal or an
// end time wakes it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arbiter.h"
#include "loaded_library.h"
#include "trace_counter.h"

namespace vanto::boostd {

struct ServiceOptions {
  std::size_t max_clients = 64;
  ArbiterLimits limits;
  // Empty lists let in everyone who can connect to the socket.
  std::vector<uid_t> allowed_uids;
  std::vector<gid_t> allowed_gids;
};

// Serves clients on listening until SIGTERM or SIGINT, then ends every
// request and returns 0; the exit status of a failure to set the loop up
// otherwise. The library's nodes must already be put back (NodeOwner::start).
// trace's watch is served by the same loop.
int serve(int listening, const ServiceOptions& options, const Library& library, NodeWriter& writer,
          TraceCounter& trace);

}  // namespace vanto::boostd
