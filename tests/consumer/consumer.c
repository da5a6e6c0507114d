/* SPDX-License-Identifier: Apache-2.0 */
/* Uses the installed library and headers as a client would: mints a stamp,
 * raises a CPU boost written to a temporary file, and checks the bytes. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

static int make_node(char* path, const char* text) {
  const int fd = mkstemp(path);
  if (fd < 0) {
    return 0;
  }
  const size_t length = strlen(text);
  const int written = write(fd, text, length) == (ssize_t)length;
  close(fd);
  return written;
}

int main(void) {
  char boost[] = "/tmp/vanto-consumer-boost-XXXXXX";
  char gpu[] = "/tmp/vanto-consumer-gpu-XXXXXX";
  if (!make_node(boost, "") || !make_node(gpu, "60\n")) {
    (void)fputs("cannot create the node files\n", stderr);
    return 1;
  }
  cpu_boost_path[2] = boost;
  gpu_boost_path = gpu;

  /* Minted and checked within microseconds; a second try covers a process
   * that was held up for a whole window in between. */
  int result = apply_value(zel_vanto_secure_mint(50), 2, ZEL_VANTO_SECURE_CODE_CPU_BOOST, false);
  if (result != 2) {
    result = apply_value(zel_vanto_secure_mint(50), 2, ZEL_VANTO_SECURE_CODE_CPU_BOOST, false);
  }

  char text[8] = {0};
  FILE* node = fopen(boost, "rb");
  const size_t read = node != NULL ? fread(text, 1, sizeof text - 1, node) : 0;
  if (node != NULL) {
    (void)fclose(node);
  }
  unlink(boost);
  unlink(gpu);

  if (result != 2 || read != 2 || memcmp(text, "50", 2) != 0 || key_code != VANTO_ACCESS_CONSTANT) {
    (void)fprintf(stderr, "consumer: apply_value gave %d, the node holds \"%s\"\n", result, text);
    return 1;
  }
  puts("consumer: CPU 2 boost raised to 50 through the installed library");
  return 0;
}
