// SPDX-License-Identifier: Apache-2.0
// android_get_control_socket as a device's libcutils has it, preloaded into
// the boost service in the VM: Debian's libcutils builds it as a stub that
// always fails. Takes the socket that init handed over in
// ANDROID_SOCKET_<name>, if it is open and bound to /dev/socket/<name>.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) int android_get_control_socket(const char* name) {
  std::string key = std::string("ANDROID_SOCKET_") + name;
  for (char& character : key) {
    if (std::isalnum(static_cast<unsigned char>(character)) == 0) {
      character = '_';
    }
  }
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) {
    return -1;
  }
  int fd = -1;
  const char* end = value + std::strlen(value);
  if (std::from_chars(value, end, fd).ptr != end || fd < 0 || fcntl(fd, F_GETFD) < 0) {
    return -1;
  }
  sockaddr_un address{};
  socklen_t length = sizeof(address);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX ||
      std::string(&address.sun_path[0]) != std::string("/dev/socket/") + name) {
    return -1;
  }
  return fd;
}
