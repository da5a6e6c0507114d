// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <string_view>

#include "boost_service.h"
#include "kit_files.h"

namespace vanto::kit {

std::string service_init_text(const KitSettings& settings) {
  const std::string owner = settings.client_user + " " + settings.client_group;
  const std::string state_directory(service_state_directory);
  return generated_file_header() +
         "#\n"
         "# The boost service, the one process that writes zel-vanto-secure's nodes:\n"
         "# it runs as the user that owns them, with no capability. The nodes'\n"
         "# fragment (vanto-nodes.rc) starts it once it has given the nodes away, so\n"
         "# that its first writes at start find them its own. Clients connect to\n"
         "# the socket init creates for it; its SELinux domain is entered from its\n"
         "# executable's label.\n"
         "#\n"
         "# Its state lives in a directory on /dev, a tmpfs made at every boot: the\n"
         "# GPU's original value of this boot and the thread ids it wrote, which a\n"
         "# restart after a crash or a kill puts back, and no later boot sees.\n"
         "on init\n"
         "    mkdir " +
         state_directory + " " + mode_text(service_state_mode) + " " + owner +
         "\n"
         "\n"
         "service " +
         std::string(service_name) + " " + std::string(service_executable) + " --state-dir " +
         state_directory +
         "\n"
         "    class hal\n"
         "    disabled\n"
         "    user " +
         settings.client_user +
         "\n"
         "    group " +
         settings.client_group +
         "\n"
         "    capabilities\n"
         "    socket " +
         std::string(service_socket_name) + " seqpacket " + mode_text(service_socket_mode) + " " +
         owner + "\n";
}

std::string file_contexts_text() {
  const auto label = [](std::string_view type) {
    return "u:object_r:" + std::string(type) + ":s0";
  };
  return generated_file_header() +
         "#\n"
         "# The boost service's files: the executable whose label enters its domain,\n"
         "# the socket init creates for it, and its state directory with what it\n"
         "# keeps there.\n" +
         std::string(service_executable) + " " + label(service_exec_type) + "\n" +
         std::string(service_socket_path) + " " + label(service_socket_type) + "\n" +
         std::string(service_state_directory) + "(/.*)? " + label(service_state_type) + "\n";
}

}  // namespace vanto::kit
