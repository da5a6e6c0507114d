// SPDX-License-Identifier: Apache-2.0
// A client of the boost service that asks for one CPU boost and releases it,
// for the suite to run in a domain outside the connecting attribute.
//   vanto_service_request CPU VALUE
// Prints "open: <errno text>" and exits 1 when the connection is refused,
// prints the request's result and exits 0 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vanto_support/model/node_codes.h"
#include "zel_vanto_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fputs("usage: vanto_service_request CPU VALUE\n", stderr);
    return 2;
  }
  zel_vanto_client* client = zel_vanto_client_open(nullptr);
  if (client == nullptr) {
    (void)std::printf("open: %s\n", std::strerror(errno));
    return 1;
  }
  const int request =
      zel_vanto_client_request(client, vanto::model::code::cpu_boost,
                               static_cast<short>(std::atoi(argv[1])), std::atoi(argv[2]), 0);
  (void)std::printf("request: %d\n", request);
  if (request > 0) {
    (void)zel_vanto_client_release(client, request);
  }
  zel_vanto_client_close(client);
  return 0;
}
