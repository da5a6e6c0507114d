// SPDX-License-Identifier: Apache-2.0
#include "one_cpu.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vanto::bench {

OneCpu::OneCpu(std::initializer_list<pid_t> peers) : cpu_(sched_getcpu()), peers_(peers) {
  if (cpu_ < 0) {
    return;
  }
  cpu_set_t one{};
  CPU_ZERO(&one);
  CPU_SET(static_cast<unsigned>(cpu_), &one);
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

namespace {

// The CPU a process last ran on: the 39th field of /proc/PID/stat, counted
// past its name, which may hold spaces, in brackets.
int last_cpu_of(pid_t process) {
  std::ifstream file("/proc/" + std::to_string(process) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    return -1;
  }
  std::istringstream fields(stat.substr(name_end + 1));
  constexpr int fields_after_name = 39 - 2;
  std::string field;
  for (int at = 0; at < fields_after_name; ++at) {
    if (!(fields >> field)) {
      return -1;
    }
  }
  return std::stoi(field);
}

}  // namespace

bool OneCpu::peers_ran_there() const {
  if (!held_) {
    return false;
  }
  return std::ranges::all_of(peers_,
                             [this](pid_t process) { return last_cpu_of(process) == cpu_; });
}

void OneCpu::give_back() {
  for (const auto& [process, cpus] : own_) {
    (void)sched_setaffinity(process, sizeof(cpus), &cpus);
  }
  own_.clear();
  held_ = false;
}

}  // namespace vanto::bench
