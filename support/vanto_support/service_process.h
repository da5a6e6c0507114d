// SPDX-License-Identifier: Apache-2.0
// vanto-boostd run as a child over a sandbox: started with the sandbox's
// root, socket and state directory, its output (standard output and error)
// into the sandbox's output file, and ready once its socket takes a
// connection.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "vanto_support/service_sandbox.h"

namespace vanto::testing {

class ServiceProcess {
 public:
  // Starts program with --root, --socket, --state-dir and --library library,
  // then the extra arguments, and waits until it listens. Throws
  // std::runtime_error when it cannot be started or exits before it listens.
  ServiceProcess(const ServiceSandbox& sandbox, const std::string& program,
                 const std::string& library, const std::vector<std::string>& extra = {});
  // Kills a service that is still running.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ServiceProcess(ServiceProcess&&) = delete;
  ServiceProcess& operator=(ServiceProcess&&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // True while the process has not exited (it is not reaped by this).
  [[nodiscard]] bool running() const;
  // Sends SIGTERM and waits: the wait status, or nothing when the service
  // was still running after the wait limit and had to be killed.
  std::optional<int> stop();

 private:
  pid_t pid_ = -1;
};

// A connection to the service's socket that nothing speaks over yet: the
// descriptor, or -1 with errno set.
[[nodiscard]] int connect_to_service(const ServiceSandbox& sandbox);

}  // namespace vanto::testing
