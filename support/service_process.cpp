// SPDX-License-Identifier: Apache-2.0
#include "vanto_support/service_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "vanto_support/child_process.h"

namespace vanto::testing {
namespace {

// A service built with a sanitizer takes a while to start.
constexpr std::chrono::seconds start_limit{20};

[[noreturn]] void exec_service(const ServiceSandbox& sandbox, const std::string& program,
                               const std::string& library, const std::vector<std::string>& extra) {
  const int output =
      open(sandbox.output().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (output < 0 || nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0) {
    _exit(126);
  }
  std::vector<std::string> words = {program,
                                    "--root",
                                    sandbox.root().string(),
                                    "--socket",
                                    sandbox.socket().string(),
                                    "--state-dir",
                                    sandbox.state_directory().string(),
                                    "--library",
                                    library};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  (void)execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

int connect_to_service(const ServiceSandbox& sandbox) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = sandbox.socket().string();
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

ServiceProcess::ServiceProcess(const ServiceSandbox& sandbox, const std::string& program,
                               const std::string& library, const std::vector<std::string>& extra)
    : pid_(fork()) {
  if (pid_ < 0) {
    throw std::runtime_error("cannot fork for " + program);
  }
  if (pid_ == 0) {
    exec_service(sandbox, program, library, extra);
  }
  const auto deadline = std::chrono::steady_clock::now() + start_limit;
  while (true) {
    const int fd = connect_to_service(sandbox);
    if (fd >= 0) {
      close(fd);
      return;
    }
    if (!running() || std::chrono::steady_clock::now() > deadline) {
      (void)stop();
      throw std::runtime_error(program + " did not listen on " + sandbox.socket().string() +
                               "; its output is in " + sandbox.output().string());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    (void)kill(pid_, SIGKILL);
    (void)waitpid(pid_, nullptr, 0);
  }
}

bool ServiceProcess::running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::optional<int> ServiceProcess::stop() {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  (void)kill(pid_, SIGTERM);
  const std::optional<int> status = wait_for_child(pid_);
  pid_ = -1;
  return status;
}

}  // namespace vanto::testing
