// SPDX-License-Identifier: Apache-2.0
// A client of the boost service that asks for one CPU boost and releases it,
// for the suite to run in a domain outside the connecting attribute.
//   vanto_service_request CPU VALUE
// Prints "open: <errno text>" and exits 1 when the connection is refused,
// prints the request's result and exits 0 otherwise.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <span>
#include <system_error>

#include "vanto_support/model/node_codes.h"
#include "zel_vanto_client.h"

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 3) {
    std::cerr << "usage: vanto_service_request CPU VALUE\n";
    return 2;
  }
  zel_vanto_client* client = zel_vanto_client_open(nullptr);
  if (client == nullptr) {
    std::cout << "open: " << std::generic_category().message(errno) << '\n';
    return 1;
  }
  const auto cpu = static_cast<short>(std::strtol(args[1], nullptr, 10));
  const auto value = static_cast<int>(std::strtol(args[2], nullptr, 10));
  const int request =
      zel_vanto_client_request(client, vanto::model::code::cpu_boost, cpu, value, 0);
  std::cout << "request: " << request << '\n';
  if (request > 0) {
    (void)zel_vanto_client_release(client, request);
  }
  zel_vanto_client_close(client);
  return 0;
}
