// SPDX-License-Identifier: Apache-2.0
// Holds the calling thread and its peer processes on the one CPU the thread
// runs on, for as long as it lives, and gives each back the CPUs it had. A
// round trip between processes on one CPU needs no wake-up of another CPU:
// in a virtual machine that wake-up is an interrupt to a halted virtual CPU
// and an exit to the host each way, a cost a device's cores do not pay.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace vanto::bench {

class OneCpu {
 public:
  explicit OneCpu(std::initializer_list<pid_t> peers);
  ~OneCpu();
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;
  OneCpu(OneCpu&&) = delete;
  OneCpu& operator=(OneCpu&&) = delete;

  // False when an affinity could not be read or set: nothing is held then.
  [[nodiscard]] bool held() const { return held_; }
  // True when every peer last ran on the CPU they are held on, as read from
  // /proc/PID/stat: a row measured "on one CPU" was.
  [[nodiscard]] bool peers_ran_there() const;

 private:
  void give_back();

  bool held_ = false;
  int cpu_ = -1;
  std::vector<pid_t> peers_;
  // Each process's own CPUs (0: the calling thread).
  std::vector<std::pair<pid_t, cpu_set_t>> own_;
};

}  // namespace vanto::bench
