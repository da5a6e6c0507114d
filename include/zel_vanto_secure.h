/* SPDX-License-Identifier: Apache-2.0 */
/*
 * zel-vanto-secure: raise and lower performance tunables of the device.
 *
 * A trusted client calls apply_value() to write a short text to one kernel
 * tunable. Requests that raise a setting carry a stamp in the upper 16 bits of
 * their value: a tick count of the wall clock's current second XOR-ed with the
 * build's access constant (see zel_vanto_secure_config.h). Resets and releases
 * need no stamp.
 *
 * Every function is safe to call from any thread, in any order, and never
 * throws, aborts or allocates. The variables below are the library's whole
 * state; they hold their initial values from load time on, and a client in the
 * same process may read and overwrite them (the library reads them afresh at
 * every use).
 */
#ifndef ZEL_VANTO_SECURE_H
#define ZEL_VANTO_SECURE_H

#include <stdint.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define ZEL_VANTO_SECURE_API __attribute__((visibility("default")))
#else
#define ZEL_VANTO_SECURE_API
#endif

/* Nothing here throws; C++ callers may rely on it. */
#ifdef __cplusplus
#define ZEL_VANTO_SECURE_NOEXCEPT noexcept
#else
#define ZEL_VANTO_SECURE_NOEXCEPT
#endif

/* Entries of cpu_boost_path: one boost node per CPU number 0 to 7. */
#define ZEL_VANTO_SECURE_CPU_COUNT 8
/* Size of stored_val, the raw text captured from the GPU node. */
#define ZEL_VANTO_SECURE_STORED_VAL_SIZE 150

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Access stamps ---------------------------------------------------- */

/* The access constant that stamps are checked against; the build's constant
 * from load time on. */
ZEL_VANTO_SECURE_API extern uint16_t key_code;

/* Store the build's access constant into key_code again. Interchangeable. */
ZEL_VANTO_SECURE_API void initLibrary(void) ZEL_VANTO_SECURE_NOEXCEPT;
ZEL_VANTO_SECURE_API void create_key_code(void) ZEL_VANTO_SECURE_NOEXCEPT;

/* The payload (bits 15..0, signed) of stamped_value when its stamp is fresh,
 * otherwise 0. */
ZEL_VANTO_SECURE_API int16_t get_tid(int32_t stamped_value) ZEL_VANTO_SECURE_NOEXCEPT;

/* As get_tid(), but the payload is also returned whenever skip_check is true. */
ZEL_VANTO_SECURE_API int16_t extract_value(int32_t stamped_value,
                                           bool skip_check) ZEL_VANTO_SECURE_NOEXCEPT;

/* ---- Tunable nodes ---------------------------------------------------- */

/* Node codes a client names a tunable by. */
enum {
  ZEL_VANTO_SECURE_CODE_CPU_BOOST = 38,
  ZEL_VANTO_SECURE_CODE_GPU_BOOST = 148,
  ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST = 44,
  ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST = 64,
  ZEL_VANTO_SECURE_CODE_NO_NODE = 23, /* a valid code: requests with it write nothing */
  ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE = 167
};

/* The node index each code selects, and the one for an unknown code. */
enum {
  ZEL_VANTO_SECURE_INDEX_NO_SUCH_NODE = -1, /* an unknown code */
  ZEL_VANTO_SECURE_INDEX_CPU_BOOST = 0,
  ZEL_VANTO_SECURE_INDEX_GPU_BOOST = 1,
  ZEL_VANTO_SECURE_INDEX_HIGH_CPU_UTIL_BOOST = 2,
  ZEL_VANTO_SECURE_INDEX_LOW_LATENCY_BOOST = 3,
  ZEL_VANTO_SECURE_INDEX_NO_NODE = 4,
  ZEL_VANTO_SECURE_INDEX_THREAD_PIPELINE = 5
};

/* The ZEL_VANTO_SECURE_INDEX_* value that node_code selects. */
ZEL_VANTO_SECURE_API int16_t get_sysfs_node_index(int16_t node_code) ZEL_VANTO_SECURE_NOEXCEPT;

/* Node paths; store another pointer to redirect every later write. */
ZEL_VANTO_SECURE_API extern const char* cpu_boost_path[ZEL_VANTO_SECURE_CPU_COUNT];
ZEL_VANTO_SECURE_API extern const char* gpu_boost_path;
ZEL_VANTO_SECURE_API extern const char* high_cpu_util_boost_path;
ZEL_VANTO_SECURE_API extern const char* low_latency_boost_path;
ZEL_VANTO_SECURE_API extern const char* thread_pipeline_path;

/* ---- Applying a request ----------------------------------------------- */

/* True until the GPU node's original value has been captured. */
ZEL_VANTO_SECURE_API extern bool is_apply_first_time;
/* The text read from the GPU node at the capture, zero-terminated. */
ZEL_VANTO_SECURE_API extern char stored_val[ZEL_VANTO_SECURE_STORED_VAL_SIZE];
/* That text as a number: what a GPU restore writes back. */
ZEL_VANTO_SECURE_API extern int32_t saved_val;

/*
 * Writes one request to its node and returns the number of bytes written, or
 * -1 when the request is refused, writes nothing, or the node cannot be
 * written.
 *
 *   stamped_value  stamp in bits 31..16, payload in bits 15..0; -1 resets a
 *                  CPU boost (writes 0) or restores the GPU's captured value
 *   cpu_index      0 to 7; selects the CPU boost node, checked for every node
 *   node_code      one of the ZEL_VANTO_SECURE_CODE_* codes
 *   release        for the thread nodes: take the setting away
 */
ZEL_VANTO_SECURE_API int32_t apply_value(int32_t stamped_value, int16_t cpu_index,
                                         int16_t node_code, bool release) ZEL_VANTO_SECURE_NOEXCEPT;

/* ---- Bit-field helper ------------------------------------------------- */

/* value shifted right by shift with the leading one of value removed: the bits
 * between shift and value's highest set bit. 0 for value 0 or shift above 31. */
ZEL_VANTO_SECURE_API int32_t g(int32_t value, int32_t shift) ZEL_VANTO_SECURE_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_VANTO_SECURE_H */
