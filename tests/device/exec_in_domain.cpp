// SPDX-License-Identifier: Apache-2.0
// Runs a program in another SELinux domain, as a device's init starts a
// service in its own: writes the context to /proc/self/attr/exec, which the
// kernel applies at the next exec, and execs the program.
//   vanto_exec_in_domain CONTEXT PROGRAM [ARGS...]
// Exits 126 when the context is refused, 127 when the program cannot be run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <span>
#include <string>
#include <system_error>

namespace {

constexpr int context_refused = 126;
constexpr int not_run = 127;

void complain(const std::string& what, int error) {
  std::cerr << "vanto_exec_in_domain: " << what << ": " << std::generic_category().message(error)
            << '\n';
}

// The kernel takes the context in one write, and checks it there.
bool set_exec_context(const std::string& context) {
  const int fd = open("/proc/self/attr/exec", O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    complain("cannot open /proc/self/attr/exec", errno);
    return false;
  }
  const ssize_t written = write(fd, context.data(), context.size());
  const int error = errno;
  (void)close(fd);
  if (written != static_cast<ssize_t>(context.size())) {
    complain("the kernel refused the context " + context, written < 0 ? error : EIO);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() < 3) {
    std::cerr << "usage: vanto_exec_in_domain CONTEXT PROGRAM [ARGS...]\n";
    return 2;
  }
  if (!set_exec_context(args[1])) {
    return context_refused;
  }
  (void)execv(args[2], &args[2]);
  complain(std::string("cannot run ") + args[2], errno);
  return not_run;
}
