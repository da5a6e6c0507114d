// SPDX-License-Identifier: Apache-2.0
#include "one_cpu.h"

namespace vanto::bench {

OneCpu::OneCpu(std::initializer_list<pid_t> peers) {
  const int cpu = sched_getcpu();
  if (cpu < 0) {
    return;
  }
  cpu_set_t one{};
  CPU_ZERO(&one);
  CPU_SET(static_cast<unsigned>(cpu), &one);
  own_.reserve(peers.size() + 1);
  // The calling thread first, so that it stays on the CPU its peers are sent to.
  std::vector<pid_t> processes{0};
  processes.insert(processes.end(), peers.begin(), peers.end());
  for (const pid_t process : processes) {
    cpu_set_t cpus{};
    if (sched_getaffinity(process, sizeof(cpus), &cpus) != 0) {
      give_back();
      return;
    }
    own_.emplace_back(process, cpus);
    if (sched_setaffinity(process, sizeof(one), &one) != 0) {
      give_back();
      return;
    }
  }
  held_ = true;
}

OneCpu::~OneCpu() { give_back(); }

void OneCpu::give_back() {
  for (const auto& [process, cpus] : own_) {
    (void)sched_setaffinity(process, sizeof(cpus), &cpus);
  }
  own_.clear();
  held_ = false;
}

}  // namespace vanto::bench
