/* SPDX-License-Identifier: Apache-2.0 */
/* The public header used from C: it compiles as C11 with warnings as errors,
 * links against the library, and the calls give their documented results. */
#include <stdio.h>

#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

/* Counts failed checks and alone decides the exit status; main carries on after a failure, so one
   run reports them all. Order matters: the load-time value of key_code is checked before main
   overwrites it, and the capture must still be pending when the last checks run. */
static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    (void)fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  check(key_code == VANTO_ACCESS_CONSTANT, "key_code holds the access constant at load");
  /* Clearing the key first means the next check can pass only if the call itself stores the
     constant. */
  key_code = 0;
  initLibrary();
  check(key_code == VANTO_ACCESS_CONSTANT, "initLibrary stores the constant");
  key_code = 0;
  create_key_code();
  check(key_code == VANTO_ACCESS_CONSTANT, "create_key_code stores the constant");

  check(get_sysfs_node_index(ZEL_VANTO_SECURE_CODE_GPU_BOOST) == 1, "code 148 is node 1");
  check(get_sysfs_node_index(1) == -1, "code 1 is no node");
  check(g(13, 1) == 2, "g(13, 1) is 2");
  check(extract_value((int32_t)0x00000007, true) == 7, "a skipped check returns the payload");
  /* This holds only while the header declares stored_val as an array; sizeof a pointer would give
     the pointer's size. */
  check(sizeof stored_val == ZEL_VANTO_SECURE_STORED_VAL_SIZE, "stored_val has 150 bytes");
  check(cpu_boost_path[7] != NULL && gpu_boost_path != NULL && high_cpu_util_boost_path != NULL &&
            low_latency_boost_path != NULL && thread_pipeline_path != NULL,
        "every path is set");
  check(is_apply_first_time && saved_val == 0, "the capture is pending at load");
  check(apply_value(-1, 8, ZEL_VANTO_SECURE_CODE_CPU_BOOST, false) == -1, "CPU 8 is refused");
  check(is_apply_first_time, "a refused CPU number performs no capture");

  if (failures == 0) {
    puts("C interface: all checks passed");
  }
  return failures == 0 ? 0 : 1;
}
