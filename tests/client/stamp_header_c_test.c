/* SPDX-License-Identifier: Apache-2.0 */
/* The stamp-minting header used from C: it compiles as C11 with warnings as
 * errors and mints what the library expects. */
#include <stdint.h>
#include <stdio.h>

#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"
#include "zel_vanto_secure_stamp.h"

static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    (void)fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  const uint32_t at_tick = (uint32_t)zel_vanto_secure_mint_at_tick(7, 0x8001);
  check((at_tick >> 16U) == (7U ^ (uint32_t)VANTO_ACCESS_CONSTANT), "the stamp is tick ^ constant");
  check((at_tick & 0xFFFFU) == 0x8001U, "the payload is the low half");
  check(extract_value((int32_t)at_tick, true) == (int16_t)0x8001, "the library reads the payload");

  const int32_t tick = zel_vanto_secure_current_tick();
  check(tick >= 0 && tick < VANTO_STAMP_PERIOD, "the current tick lies within one second");

  /* Minted and checked within microseconds; a second try covers a process that
   * was held up for a whole window between the two. */
  int fresh = get_tid(zel_vanto_secure_mint(42)) == 42;
  if (!fresh) {
    fresh = get_tid(zel_vanto_secure_mint(42)) == 42;
  }
  check(fresh, "a stamp minted now is fresh for the library");

  if (failures == 0) {
    puts("stamp header from C: all checks passed");
  }
  return failures == 0 ? 0 : 1;
}
