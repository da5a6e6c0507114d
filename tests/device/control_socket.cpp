// SPDX-License-Identifier: Apache-2.0
// android_get_control_socket as a device's libcutils has it, preloaded into
// the boost service in the VM: Debian's libcutils builds it as a stub that
// always fails. Takes the socket that init handed over in
// ANDROID_SOCKET_<name>, if it is open and bound to /dev/socket/<name>.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) int android_get_control_socket(const char* name) {
  std::string key = std::string("ANDROID_SOCKET_") + name;
  for (char& character : key) {
    if (std::isalnum(static_cast<unsigned char>(character)) == 0) {
      character = '_';
    }
  }
  // Called once, as the service starts, before it could start a thread.
  const char* value = std::getenv(key.c_str());  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) {
    return -1;
  }
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || fd < 0 || fd > INT_MAX ||
      fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    return -1;
  }
  sockaddr_un address{};
  socklen_t length = sizeof(address);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX ||
      std::string(&address.sun_path[0]) != std::string("/dev/socket/") + name) {
    return -1;
  }
  return static_cast<int>(fd);
}
