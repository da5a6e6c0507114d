// SPDX-License-Identifier: Apache-2.0
// vanto-boostd, as the build made it, run as a child over a sandbox: started
// with the sandbox's root, socket and state directory, its output (standard
// output and error) appended to the sandbox's log, and ready once it logs
// that it serves. The same sandbox can see it stopped and started again.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "vanto_support/service_sandbox.h"

namespace vanto::testing {

class ServiceProcess {
 public:
  // Nothing runs until start().
  explicit ServiceProcess(const ServiceSandbox& sandbox) : sandbox_(sandbox) {}
  // Kills a service that is still running.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ServiceProcess(ServiceProcess&&) = delete;
  ServiceProcess& operator=(ServiceProcess&&) = delete;

  // Starts vanto-boostd with --root, --socket and --state-dir, then options,
  // and waits until it serves. Throws std::runtime_error, with the log, when
  // it cannot be started or ends before it serves.
  void start(const std::vector<std::string>& options = {});
  // Sends signal and waits: the wait status, or nothing when no service runs
  // or it was still running after the wait limit and had to be killed.
  std::optional<int> stop(int signal);

  // -1 while none runs.
  [[nodiscard]] pid_t pid() const { return pid_; }
  // True while the process has not exited (it is not reaped by this).
  [[nodiscard]] bool running() const;

 private:
  const ServiceSandbox& sandbox_;
  pid_t pid_ = -1;
};

// A connection to the service's socket that nothing speaks over yet: the
// descriptor, or -1 with errno set.
[[nodiscard]] int connect_to_service(const ServiceSandbox& sandbox);

}  // namespace vanto::testing
