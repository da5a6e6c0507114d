// SPDX-License-Identifier: Apache-2.0
// What a device's init does for a service entry, and the VM's busybox cannot:
// makes a directory and labels a file as file_contexts says, and starts a
// service on the socket init creates for it. The VM's init runs it as root.
//   vanto_init_commands mkdir PATH MODE UID GID CONTEXT
//   vanto_init_commands label PATH CONTEXT
//   vanto_init_commands start SOCKET_NAME MODE SOCKET_UID SOCKET_GID SOCKET_CONTEXT FILE_CONTEXT
//                             UID GID PROGRAM [ARGS...]
// start creates the SOCK_SEQPACKET socket /dev/socket/SOCKET_NAME as init
// does: the socket in the service's domain (SOCKET_CONTEXT), the file with
// its label (FILE_CONTEXT), owner and mode; hands it over in
// ANDROID_SOCKET_<SOCKET_NAME>, becomes UID and GID with no capability, and
// execs PROGRAM, whose label enters the service's domain. Exits 1 when a step fails, 2 on a usage
// error.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <system_error>

namespace {

constexpr int failed = 1;
constexpr int usage_error = 2;

int complain(const std::string& what) {
  std::cerr << "vanto_init_commands: " << what << ": " << std::generic_category().message(errno)
            << '\n';
  return failed;
}

// The context for what this process creates next of a kind: attr is
// "fscreate" or "sockcreate"; an empty context puts the default back.
bool set_create_context(const char* attr, const std::string& context) {
  const std::string path = std::string("/proc/self/attr/") + attr;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const ssize_t written = write(fd, context.data(), context.size());
  (void)close(fd);
  return written == static_cast<ssize_t>(context.size());
}

unsigned long number(const char* text) { return std::strtoul(text, nullptr, 0); }

int make_directory(std::span<char*> args) {
  const std::string path = args[0];
  if (!set_create_context("fscreate", args[4]) ||
      (mkdir(path.c_str(), static_cast<mode_t>(number(args[1]))) != 0 && errno != EEXIST)) {
    return complain("cannot make " + path);
  }
  (void)set_create_context("fscreate", "");
  if (chown(path.c_str(), static_cast<uid_t>(number(args[2])),
            static_cast<gid_t>(number(args[3]))) != 0 ||
      chmod(path.c_str(), static_cast<mode_t>(number(args[1]))) != 0) {
    return complain("cannot give " + path + " away");
  }
  return 0;
}

int label(std::span<char*> args) {
  const std::string context = args[1];
  if (setxattr(args[0], "security.selinux", context.c_str(), context.size() + 1, 0) != 0) {
    return complain(std::string("cannot label ") + args[0]);
  }
  return 0;
}

int start(std::span<char*> args) {
  const std::string name = args[0];
  const auto mode = static_cast<mode_t>(number(args[1]));
  const auto socket_uid = static_cast<uid_t>(number(args[2]));
  const auto socket_gid = static_cast<gid_t>(number(args[3]));
  const auto uid = static_cast<uid_t>(number(args[6]));
  const auto gid = static_cast<gid_t>(number(args[7]));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/dev/socket/" + name;
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return complain(path);
  }
  std::memcpy(&address.sun_path[0], path.c_str(), path.size() + 1);
  if (!set_create_context("sockcreate", args[4])) {
    return complain("cannot create sockets in " + std::string(args[4]));
  }
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  (void)set_create_context("sockcreate", "");
  if (fd < 0) {
    return complain("cannot create the socket " + name);
  }
  (void)unlink(path.c_str());
  if (!set_create_context("fscreate", args[5])) {
    return complain("cannot create files labelled " + std::string(args[5]));
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  (void)set_create_context("fscreate", "");
  if (bound != 0 || chown(path.c_str(), socket_uid, socket_gid) != 0 ||
      chmod(path.c_str(), mode) != 0) {
    return complain("cannot make " + path);
  }
  // This helper runs one thread.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  if (setenv(("ANDROID_SOCKET_" + name).c_str(), std::to_string(fd).c_str(), 1) != 0) {
    return complain("cannot hand the socket over");
  }
  // Root's capabilities go with its uid.
  if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
    return complain("cannot become " + std::to_string(uid) + ":" + std::to_string(gid));
  }
  (void)execv(args[8], &args[8]);
  return complain(std::string("cannot run ") + args[8]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const std::string command = args.size() > 1 ? args[1] : "";
  if (command == "mkdir" && args.size() == 7) {
    return make_directory(args.subspan(2));
  }
  if (command == "label" && args.size() == 4) {
    return label(args.subspan(2));
  }
  if (command == "start" && args.size() >= 11) {
    return start(args.subspan(2));
  }
  std::cerr << "usage: vanto_init_commands mkdir PATH MODE UID GID CONTEXT\n"
               "       vanto_init_commands label PATH CONTEXT\n"
               "       vanto_init_commands start SOCKET_NAME MODE SOCKET_UID SOCKET_GID "
               "SOCKET_CONTEXT FILE_CONTEXT UID GID PROGRAM [ARGS...]\n";
  return usage_error;
}
