/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Minting stamped values for zel-vanto-secure, for trusted clients in C or C++.
 *
 * A stamped value carries, in its upper 16 bits, the tick count of the wall
 * clock's current second (gettimeofday microseconds divided by
 * VANTO_STAMP_TICK_US) XOR-ed with the access constant, and in its lower 16 bits
 * the payload. The constants come from zel_vanto_secure_config.h, the header the
 * library's own build generated, so a client minted against it always agrees
 * with the library it was built with.
 *
 * Header only: every function is static inline and needs no library to link.
 */
#ifndef ZEL_VANTO_SECURE_STAMP_H
#define ZEL_VANTO_SECURE_STAMP_H

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#include "zel_vanto_secure_config.h"

/* Casts and the null pointer spelled for the language that includes us;
 * undefined again at the end of the header. */
#ifdef __cplusplus
#define ZEL_VANTO_SECURE_STAMP_CAST(type, value) static_cast<type>(value)
#define ZEL_VANTO_SECURE_STAMP_NULL nullptr
#else
#define ZEL_VANTO_SECURE_STAMP_CAST(type, value) ((type)(value))
#define ZEL_VANTO_SECURE_STAMP_NULL NULL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The tick count of the wall clock's current second, 0 to VANTO_STAMP_PERIOD - 1:
 * the same reading the library takes when it checks a stamp. A failed clock
 * read gives tick 0, as it does in the library. */
/* NOLINTNEXTLINE(modernize-redundant-void-arg): C needs the (void) */
static inline int32_t zel_vanto_secure_current_tick(void) {
  struct timeval now = {0, 0};
  (void)gettimeofday(&now, ZEL_VANTO_SECURE_STAMP_NULL);
  return ZEL_VANTO_SECURE_STAMP_CAST(int32_t, now.tv_usec / VANTO_STAMP_TICK_US);
}

/* The stamped value for payload as if minted at tick (taken modulo 2^16), for
 * tests and for clients that keep their own clock. */
static inline int32_t zel_vanto_secure_mint_at_tick(int32_t tick, uint16_t payload) {
  const uint32_t stamp = (ZEL_VANTO_SECURE_STAMP_CAST(uint32_t, tick) ^
                          ZEL_VANTO_SECURE_STAMP_CAST(uint32_t, VANTO_ACCESS_CONSTANT)) &
                         0xFFFFU;
  return ZEL_VANTO_SECURE_STAMP_CAST(int32_t, (stamp << 16U) | payload);
}

/* The stamped value for payload, minted now. The library accepts it for
 * VANTO_STAMP_WINDOW ticks. */
static inline int32_t zel_vanto_secure_mint(uint16_t payload) {
  return zel_vanto_secure_mint_at_tick(zel_vanto_secure_current_tick(), payload);
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#undef ZEL_VANTO_SECURE_STAMP_CAST
#undef ZEL_VANTO_SECURE_STAMP_NULL

#endif /* ZEL_VANTO_SECURE_STAMP_H */
