// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/service_rest.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "zel_vanto_client.h"

namespace vanto::testing {
namespace {

// Tells whether the service has come to rest, giving a description of the first kind of fault
// found or an empty string. It polls the request listing over a client connection for up to this
// limit, then reads the sandbox's nodes once.
constexpr std::chrono::seconds rest_limit{1};

// The number of active requests the service lists, or -errno.
std::int32_t listed_requests(zel_vanto_client* client) {
  return zel_vanto_client_list(client, nullptr, 0);
}

}  // namespace

std::string service_rest_fault(const ServiceSandbox& sandbox) {
  zel_vanto_client* const client = zel_vanto_client_open(sandbox.socket().c_str());
  if (client == nullptr) {
    return "the service does not take a connection";
  }
  const auto deadline = std::chrono::steady_clock::now() + rest_limit;
  std::int32_t listed = listed_requests(client);
  // Only a positive count is worth waiting on; zero and a negative error both end the loop at
  // once.
  while (listed > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    listed = listed_requests(client);
  }
  // Closed before the result is judged, so the returns below need no cleanup of their own.
  zel_vanto_client_close(client);
  if (listed != 0) {
    return listed > 0 ? "the service still lists " + std::to_string(listed) + " requests"
                      : "the service's listing failed: " + std::to_string(listed);
  }
  std::string fault;
  for (const std::string& node : sandbox.nodes_not_at_rest()) {
    fault += (fault.empty() ? "not put back: " : ", ") + node;
  }
  return fault;
}

}  // namespace vanto::testing
