// SPDX-License-Identifier: Apache-2.0
// The boost services the suite measures, one for each state of the kernel's
// trace: no tracefs, tracefs with tracing off, and tracing on, and one more
// without tracefs that is held on its client's CPU. Each runs over
// a sandbox of its own on tmpfs, as the library's direct calls write files on
// tmpfs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "vanto_support/service_process.h"
#include "vanto_support/service_sandbox.h"

namespace vanto::bench {

using testing::ServiceProcess;
using testing::ServiceSandbox;
using testing::Tracefs;

// The options the rig starts vanto-boostd with: the library as the build made
// it.
[[nodiscard]] std::vector<std::string> service_options();

struct MeasuredService {
  Tracefs tracefs = Tracefs::absent;
  // Held on its client's CPU while it is measured (the rows of one CPU).
  bool one_cpu = false;
  std::unique_ptr<ServiceSandbox> sandbox;
  std::unique_ptr<ServiceProcess> process;
};

// A process that sends back every packet it receives, over a SOCK_SEQPACKET
// socket pair: a round trip to it is the floor of any round trip between two
// processes, with no work at the other end.
class EchoPeer {
 public:
  // Throws std::runtime_error when the pair or the process cannot be made.
  EchoPeer();
  ~EchoPeer();
  EchoPeer(const EchoPeer&) = delete;
  EchoPeer& operator=(const EchoPeer&) = delete;
  EchoPeer(EchoPeer&&) = delete;
  EchoPeer& operator=(EchoPeer&&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
};

class ServiceRig {
 public:
  // Starts the four services; throws std::runtime_error when one does not
  // start.
  ServiceRig();

  // The service of that state of the trace that the scheduler places.
  [[nodiscard]] const MeasuredService& service(Tracefs tracefs) const;
  // A service without tracefs of its own for the rows of one CPU, and an
  // echo peer likewise, so that holding them on a CPU leaves the scheduler's
  // placement of the others as it was.
  [[nodiscard]] const MeasuredService& one_cpu_service() const { return services_.back(); }
  [[nodiscard]] const EchoPeer& one_cpu_echo() const { return one_cpu_echo_; }
  // A sandbox with no service, for the library's direct calls: its node
  // files lie as deep below a scratch directory as the services' do.
  [[nodiscard]] const ServiceSandbox& direct_sandbox() const { return direct_; }
  [[nodiscard]] const EchoPeer& echo() const { return echo_; }

  // Sends each service a CPU boost and its release, and reads the node after
  // each: the suite is only meaningful when the service writes the node.
  // Returns a description of the first fault, or an empty string.
  [[nodiscard]] std::string check() const;

  // Stops every service with SIGTERM. Returns a description of the first
  // fault (a node not put back, a service that did not exit 0), or an empty
  // string.
  [[nodiscard]] std::string stop();

 private:
  std::array<MeasuredService, 4> services_;
  ServiceSandbox direct_;
  EchoPeer echo_;
  EchoPeer one_cpu_echo_;
};

[[nodiscard]] const char* tracefs_name(Tracefs tracefs);

}  // namespace vanto::bench
