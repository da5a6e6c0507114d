/* SPDX-License-Identifier: Apache-2.0 */
/*
 * A stand-in for the library in vanto-ctl's tests, loaded with --library. It
 * has every name of the export list, but checks stamps against another access
 * constant, so that no stamp of this build passes its get_tid. Built with
 * VANTO_STAND_IN_PARTIAL it has only apply_value, get_tid and key_code, so that
 * vanto-ctl must name every other one as missing. Built with
 * VANTO_STAND_IN_PAUSING, its load waits until a byte can be read from the FIFO
 * that VANTO_PAUSE_FIFO names: a window between reading the command line and
 * the step, for a test to change what the step finds.
 */
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

#ifdef VANTO_STAND_IN_PAUSING
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void pause_at_load(void) {
  const char* fifo = getenv("VANTO_PAUSE_FIFO"); /* NOLINT(concurrency-mt-unsafe) */
  const int fd = fifo != NULL ? open(fifo, O_RDONLY | O_CLOEXEC) : -1;
  if (fd >= 0) {
    char byte = 0;
    (void)read(fd, &byte, 1);
    (void)close(fd);
  }
}
#endif

uint16_t key_code = (uint16_t)(VANTO_ACCESS_CONSTANT ^ 0xFFFFU);

int16_t get_tid(int32_t stamped_value) {
  (void)stamped_value;
  return 0;
}

int32_t apply_value(int32_t stamped_value, int16_t cpu_index, int16_t node_code, bool release) {
  (void)stamped_value;
  (void)cpu_index;
  (void)node_code;
  (void)release;
  return -1;
}

#ifndef VANTO_STAND_IN_PARTIAL
void initLibrary(void) {}
void create_key_code(void) {}

int16_t extract_value(int32_t stamped_value, bool skip_check) {
  (void)stamped_value;
  (void)skip_check;
  return 0;
}

int16_t get_sysfs_node_index(int16_t node_code) {
  (void)node_code;
  return -1;
}

int32_t g(int32_t value, int32_t shift) {
  (void)value;
  (void)shift;
  return 0;
}

const char* cpu_boost_path[ZEL_VANTO_SECURE_CPU_COUNT] = {
    "/stand-in/cpu0", "/stand-in/cpu1", "/stand-in/cpu2", "/stand-in/cpu3",
    "/stand-in/cpu4", "/stand-in/cpu5", "/stand-in/cpu6", "/stand-in/cpu7"};
const char* gpu_boost_path = "/stand-in/gpu";
const char* high_cpu_util_boost_path = "/stand-in/per_task_boost";
const char* low_latency_boost_path = "/stand-in/low_latency";
const char* thread_pipeline_path = "/stand-in/pipeline";
bool is_apply_first_time = true;
char stored_val[ZEL_VANTO_SECURE_STORED_VAL_SIZE];
int32_t saved_val;
#endif
