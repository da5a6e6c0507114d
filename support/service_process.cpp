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
// The line the service logs once its socket takes connections.
constexpr const char* serving_line = "serving requests";

[[noreturn]] void exec_service(const ServiceSandbox& sandbox,
                               const std::vector<std::string>& options) {
  const int log = open(sandbox.log_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(log, STDOUT_FILENO) < 0 ||
      dup2(log, STDERR_FILENO) < 0) {
    _exit(126);
  }
  // Through a pointer: on a native build the setting is "", which as an
  // initialiser of a string reads as a redundant one.
  const char* const emulator = VANTO_BOOSTD_EMULATOR;
  std::vector<std::string> words = emulator_words(emulator);
  words.insert(words.end(),
               {VANTO_BOOSTD, "--root", sandbox.root().string(), "--socket",
                sandbox.socket().string(), "--state-dir", sandbox.state_directory().string()});
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv = exec_arguments(words);
  // By the search path: the emulator is named by its file name.
  (void)execvp(argv.front(), argv.data());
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

void ServiceProcess::start(const std::vector<std::string>& options) {
  if (pid_ > 0) {
    throw std::logic_error("vanto-boostd runs already");
  }
  // Only this run's lines count: a service started before logged its own.
  const std::size_t log_start = sandbox_.log().size();
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot fork for vanto-boostd");
  }
  if (pid_ == 0) {
    exec_service(sandbox_, options);
  }
  const auto deadline = std::chrono::steady_clock::now() + start_limit;
  while (sandbox_.log().find(serving_line, log_start) == std::string::npos) {
    if (!running() || std::chrono::steady_clock::now() > deadline) {
      const bool ended = !running();
      (void)stop(SIGKILL);
      throw std::runtime_error(std::string("vanto-boostd ") +
                               (ended ? "ended at its start: " : "did not start: ") +
                               sandbox_.log());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

ServiceProcess::~ServiceProcess() { (void)stop(SIGKILL); }

bool ServiceProcess::running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

std::optional<int> ServiceProcess::stop(int signal) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  (void)kill(pid_, signal);
  const std::optional<int> status = wait_for_child(pid_);
  pid_ = -1;
  return status;
}

}  // namespace vanto::testing
