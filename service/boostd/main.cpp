// SPDX-License-Identifier: Apache-2.0
// vanto-boostd: the one process that calls the library on a device. It keeps
// every client's requests, writes each node's winning value and puts a node
// back when its last request ends.
#include <cutils/sockets.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "boost_service.h"
#include "command_line.h"
#include "loaded_library.h"
#include "log.h"
#include "node_owner.h"
#include "trace_counter.h"
#include "zel_vanto_client.h"

namespace vanto::boostd {
namespace {

// The socket that init creates for the service and hands over by name.
constexpr const char* init_socket_name = ZEL_VANTO_CLIENT_SOCKET_NAME;

// A listening socket at path, in place of one left by a service before.
int listen_at(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(&address.sun_path[0], path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
    unlink(path.c_str());
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The socket init handed over, made non-blocking and listening.
int init_socket() {
  const int fd = android_get_control_socket(init_socket_name);
  if (fd < 0) {
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || listen(fd, SOMAXCONN) != 0) {
    return -1;
  }
  return fd;
}

int run(const CommandLine& line) {
  Library library;
  try {
    library = load_library(line.library_file);
  } catch (const std::exception& error) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "%s", error.what());
    return 1;
  }
  // The paths under --root must outlive every use the library makes of them.
  std::vector<std::string> root_paths;
  if (!line.root.empty()) {
    root_paths = redirect_nodes(library_nodes(library), line.root);
  }
  const int listening = line.socket_path.empty() ? init_socket() : listen_at(line.socket_path);
  if (listening < 0) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "cannot listen on %s: %s",
                        line.socket_path.empty() ? "init's socket " ZEL_VANTO_CLIENT_SOCKET_NAME
                                                 : line.socket_path.c_str(),
                        error_text(errno));
    return 1;
  }
  TraceCounter trace(line.root.empty() ? "/" : line.root);
  NodeOwner owner(library, line.state_directory, trace);
  owner.start();
  __android_log_print(ANDROID_LOG_INFO, log_tag, "serving requests (pid %d)", getpid());
  const int status = serve(listening, line.service, library, owner, trace);
  close(listening);
  if (!line.socket_path.empty()) {
    unlink(line.socket_path.c_str());
  }
  return status;
}

}  // namespace
}  // namespace vanto::boostd

int main(int argc, char** argv) try {
  using vanto::boostd::CommandLineAction;
  const auto parsed = vanto::boostd::parse_command_line(
      std::span<char* const>(argv, static_cast<std::size_t>(argc)).subspan(1), VANTO_LIBRARY_FILE);
  if (!parsed.error.empty()) {
    (void)std::fprintf(stderr, "vanto-boostd: %s\nRun with --help for more information.\n",
                       parsed.error.c_str());
    return 2;
  }
  switch (parsed.action) {
    case CommandLineAction::help:
      (void)std::fputs(vanto::boostd::help_text(VANTO_LIBRARY_FILE).c_str(), stdout);
      return 0;
    case CommandLineAction::version:
      (void)std::puts("vanto-boostd " VANTO_VERSION);
      return 0;
    case CommandLineAction::serve:
      break;
  }
  return vanto::boostd::run(parsed.line);
} catch (const std::exception& error) {
  __android_log_print(ANDROID_LOG_ERROR, vanto::boostd::log_tag, "%s", error.what());
  return 1;
}
