// SPDX-License-Identifier: Apache-2.0
// Where the boost service, vanto-boostd, lives on a device and what init gives
// it: its executable, the socket init creates for it, the directory that keeps
// its state for the boot, and their SELinux types (device/sepolicy/
// vanto_service.te). The init entry and the file_contexts lines are written
// from these alone.
#pragma once

#include <string_view>

#include "zel_vanto_client.h"

namespace vanto::kit {

inline constexpr std::string_view service_name = "vanto-boostd";
inline constexpr std::string_view service_executable = "/vendor/bin/vanto-boostd";
// init creates /dev/socket/<name> and hands it over by this name, the one
// the service and its clients know.
inline constexpr std::string_view service_socket_name = ZEL_VANTO_CLIENT_SOCKET_NAME;
inline constexpr std::string_view service_socket_path = ZEL_VANTO_CLIENT_SOCKET_PATH;
// /dev is a tmpfs that init mounts at every boot: what the service keeps
// there (the GPU's original value of this boot, the thread ids it wrote)
// lasts exactly the boot, which /data and /mnt/vendor would outlive.
inline constexpr std::string_view service_state_directory = "/dev/vanto_boostd";
// Any user may connect as far as file modes go: the clients are apps and
// daemons of many users, which no one group holds. SELinux decides who
// connects (the connecting attribute and its neverallow), and the service's
// own allow-lists of uids and gids can narrow it further.
inline constexpr unsigned int service_socket_mode = 0666;
inline constexpr unsigned int service_state_mode = 0700;

inline constexpr std::string_view service_exec_type = "vanto_boostd_exec";
inline constexpr std::string_view service_socket_type = "vanto_boostd_socket";
inline constexpr std::string_view service_state_type = "vanto_boostd_state";

}  // namespace vanto::kit
