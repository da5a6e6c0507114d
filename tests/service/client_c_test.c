/* SPDX-License-Identifier: Apache-2.0 */
/* The client library's header and calls from C: a connection to no service
 * fails with the socket's errno, and every call takes a NULL client. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "zel_vanto_client.h"

static int failures = 0;

static void expect(int holds, const char* what) {
  if (!holds) {
    (void)fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  errno = 0;
  zel_vanto_client* client = zel_vanto_client_open("/nonexistent/vanto_boostd");
  expect(client == NULL, "open of a missing socket returns NULL");
  expect(errno == ENOENT, "open of a missing socket sets ENOENT");

  zel_vanto_request_info infos[2];
  expect(zel_vanto_client_request(NULL, 38, 4, 50, 0) == -EINVAL, "request on NULL is -EINVAL");
  expect(zel_vanto_client_release(NULL, 1) == -EINVAL, "release on NULL is -EINVAL");
  expect(zel_vanto_client_list(NULL, infos, 2) == -EINVAL, "list on NULL is -EINVAL");
  expect(ZEL_VANTO_CLIENT_UNTIL_RELEASED == UINT32_MAX, "until released is UINT32_MAX");
  expect(sizeof(zel_vanto_request_info) == 24, "a request's information is 24 bytes");
  zel_vanto_client_close(NULL);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
