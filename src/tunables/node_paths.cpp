// SPDX-License-Identifier: Apache-2.0
// Where each tunable lives. The pointers are exported and writable so that a
// client (or a test) can point a node elsewhere; the library reads them afresh
// at every use.
#include "zel_vanto_secure.h"

extern "C" {

constinit const char* cpu_boost_path[ZEL_VANTO_SECURE_CPU_COUNT] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu1/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu2/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu3/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu4/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu5/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu6/cpufreq/drem/boost",
    "/sys/devices/system/cpu/cpu7/cpufreq/drem/boost",
};

constinit const char* gpu_boost_path = "/sys/class/mavo/mavo-3d0/devfreq/mod_percent";

constinit const char* high_cpu_util_boost_path = "/proc/sys/drem/sched_per_task_boost";

constinit const char* low_latency_boost_path = "/proc/sys/drem/sched_low_latency";

constinit const char* thread_pipeline_path = "/proc/sys/drem/sched_pipeline";

}  // extern "C"
