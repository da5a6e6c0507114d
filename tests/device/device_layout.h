// SPDX-License-Identifier: Apache-2.0
// Where the device kernel's stand-in driver puts each node, what it holds at
// boot, and what the VM's bring-up leaves for the suite.
#pragma once

#include <sys/types.h>

namespace vanto::device {

// The nodes' own paths, with no symlink in them, as the driver's record names
// them.
inline constexpr const char* policy0_boost = "/sys/devices/system/cpu/cpufreq/policy0/drem/boost";
inline constexpr const char* policy4_boost = "/sys/devices/system/cpu/cpufreq/policy4/drem/boost";
inline constexpr const char* policy7_boost = "/sys/devices/system/cpu/cpufreq/policy7/drem/boost";
inline constexpr const char* gpu_device = "/sys/devices/platform/mavo-gpu/mavo/mavo-3d0";
inline constexpr const char* gpu_node =
    "/sys/devices/platform/mavo-gpu/mavo/mavo-3d0/devfreq/mod_percent";
inline constexpr const char* high_cpu_util_boost_node = "/proc/sys/drem/sched_per_task_boost";
inline constexpr const char* low_latency_node = "/proc/sys/drem/sched_low_latency";
inline constexpr const char* pipeline_node = "/proc/sys/drem/sched_pipeline";

// The GPU node's text at boot, and the number the capture makes of it.
inline constexpr const char* gpu_text_at_boot = "60\n";
inline constexpr int gpu_percent_at_boot = 60;

// The user the bring-up gives the sysfs nodes to, and the suite runs as.
inline constexpr uid_t client_uid = 1000;

// The SELinux domains of the VM's policy: the client's, which joins the kit's
// attribute (the suite runs in it), and one outside the attribute.
inline constexpr const char* client_domain = "u:r:vanto_test_client:s0";
inline constexpr const char* outside_domain = "u:r:shell:s0";

// The labels the kit's genfs_contexts give the nodes.
inline constexpr const char* cpu_boost_label = "u:object_r:vanto_sysfs_cpu_boost:s0";
inline constexpr const char* gpu_boost_label = "u:object_r:vanto_sysfs_gpu_boost:s0";
inline constexpr const char* sched_hint_label = "u:object_r:vanto_proc_sched_hint:s0";

// The boost service as the kit's init entry and file_contexts set it up: its
// domain, its socket and its state directory with their labels, and the file
// in which the VM's init notes the pid of the service it started last (it
// starts the service again when it ends, as a device's init does).
inline constexpr const char* service_domain = "u:r:vanto_boostd:s0";
inline constexpr const char* service_socket = "/dev/socket/vanto_boostd";
inline constexpr const char* service_socket_label = "u:object_r:vanto_boostd_socket:s0";
inline constexpr const char* service_state = "/dev/vanto_boostd";
inline constexpr const char* service_state_label = "u:object_r:vanto_boostd_state:s0";
inline constexpr const char* service_pid_record = "/run/bring-up/vanto-boostd.pid";

// The file in which init noted the name of the policy it loaded: "kit", the
// kit's own, or "left-out-genfscon", the kit's less one genfscon line.
inline constexpr const char* policy_record = "/run/bring-up/policy";

// Files in which the bring-up, as root, kept what chown and chmod of a sysctl
// node printed.
inline constexpr const char* sysctl_node_tried = "/proc/sys/drem/sched_low_latency";
inline constexpr const char* sysctl_chown_record = "/run/bring-up/sysctl-chown";
inline constexpr const char* sysctl_chmod_record = "/run/bring-up/sysctl-chmod";

}  // namespace vanto::device
