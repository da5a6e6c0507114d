// SPDX-License-Identifier: Apache-2.0
// vanto-boostd measured from outside, over a sandbox:
//   wake-ups: how often the service runs (its voluntary context switches, and
//     the run count of /proc/PID/schedstat) over a window with no request
//     active, target 0; and over a window in which three requests end, at a
//     quarter, half and three quarters of it, while one lasts until released
//     and one beyond the window: target one wake-up per end, none beyond;
//   memory: its resident set idle, and with the most clients it serves (64)
//     each holding the most requests one client may (32).
// It prints what it measured and exits non-zero only when the service
// misbehaves (a request refused, a node not put back, no clean exit), never
// for a count or a size.
// Usage: vanto_service_load [--seconds N]   (each window, default 10)
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service_rig.h"
#include "vanto_support/model/node_codes.h"
#include "vanto_support/service_rest.h"
#include "zel_vanto_client.h"

namespace {

using vanto::testing::ServiceProcess;
using vanto::testing::ServiceSandbox;
namespace code = vanto::model::code;

constexpr int max_clients = 64;
constexpr int requests_per_client = 32;

// The service's counts of what made it run.
struct Runs {
  std::uint64_t voluntary_switches = 0;
  std::uint64_t timeslices = 0;
};

std::string proc_file(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The number after "<field>:" in /proc/PID/status.
std::uint64_t status_field(pid_t pid, std::string_view field) {
  std::istringstream status(proc_file(pid, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtoull(line.substr(field.size() + 1).c_str(), nullptr, 10);
    }
  }
  return 0;
}

Runs runs_of(pid_t pid) {
  std::istringstream schedstat(proc_file(pid, "schedstat"));
  std::uint64_t on_cpu = 0;
  std::uint64_t waiting = 0;
  Runs runs;
  schedstat >> on_cpu >> waiting >> runs.timeslices;
  runs.voluntary_switches = status_field(pid, "voluntary_ctxt_switches");
  return runs;
}

// The runs of the service over a window of the given length, from a moment
// after the last answer, so that the service has gone back to its wait.
Runs runs_over(pid_t pid, std::chrono::milliseconds window) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Runs before = runs_of(pid);
  std::this_thread::sleep_for(window);
  const Runs after = runs_of(pid);
  return {after.voluntary_switches - before.voluntary_switches,
          after.timeslices - before.timeslices};
}

std::string verdict(std::uint64_t measured, std::uint64_t target) {
  return measured <= target ? "met" : "missed";
}

// The service did what it must not: the run stops.
[[noreturn]] void misbehaved(const std::string& what) { throw std::runtime_error(what); }

zel_vanto_client* open_client(const ServiceSandbox& sandbox) {
  zel_vanto_client* const client = zel_vanto_client_open(sandbox.socket().c_str());
  if (client == nullptr) {
    misbehaved("the service refused a connection");
  }
  return client;
}

std::int32_t request(zel_vanto_client* client, std::int16_t node_code, std::int16_t cpu,
                     std::int32_t value, std::uint32_t duration_ms) {
  const std::int32_t id = zel_vanto_client_request(client, node_code, cpu, value, duration_ms);
  if (id <= 0) {
    misbehaved("a valid request answered " + std::to_string(id));
  }
  return id;
}

void measure_wake_ups(const ServiceSandbox& sandbox, pid_t pid, double seconds) {
  const auto window = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
  zel_vanto_client* const client = open_client(sandbox);
  const Runs idle = runs_over(pid, window);
  std::cout << "idle, no request active: " << idle.voluntary_switches << " wake-ups ("
            << idle.timeslices << " runs) in " << seconds << " s; target 0, "
            << verdict(idle.voluntary_switches, 0) << '\n';

  // Three ends inside the window, one request without an end, one ending
  // after the window.
  const auto at = [&window](int quarters) {
    return static_cast<std::uint32_t>(window.count() * quarters / 4);
  };
  for (int quarter = 1; quarter <= 3; ++quarter) {
    (void)request(client, code::cpu_boost, static_cast<std::int16_t>(quarter), 40 + quarter,
                  at(quarter) + 20);
  }
  (void)request(client, code::cpu_boost, 5, 45, 0);
  (void)request(client, code::cpu_boost, 6, 46, at(6) + 20);
  const Runs active = runs_over(pid, window);
  constexpr std::uint64_t ends = 3;
  const std::uint64_t beyond =
      active.voluntary_switches > ends ? active.voluntary_switches - ends : 0;
  std::cout << "requests active, " << ends
            << " of them ending in the window: " << active.voluntary_switches << " wake-ups ("
            << active.timeslices << " runs) in " << seconds << " s, " << beyond
            << " beyond their ends; target 0, " << verdict(beyond, 0) << '\n';
  for (int cpu = 1; cpu <= 3; ++cpu) {
    if (!sandbox.read(vanto::testing::cpu_node(cpu)).starts_with('0')) {
      misbehaved("a request whose time was up still holds CPU " + std::to_string(cpu));
    }
  }
  zel_vanto_client_close(client);
}

// Request k of client c: every node kind, each thread request a thread id of
// its own.
void fill_client(zel_vanto_client* client, int index) {
  for (int k = 0; k < requests_per_client; ++k) {
    const std::int32_t thread_id = 1 + index * requests_per_client + k;
    switch (k % 4) {
      case 0:
        (void)request(client, code::gpu_boost, 0, 70 + (index + k) % 30, 0);
        break;
      case 1:
        (void)request(client, code::low_latency_boost, 0, thread_id, 0);
        break;
      case 2:
        (void)request(client, code::thread_pipeline, 0, thread_id, 0);
        break;
      default:
        (void)request(client, code::cpu_boost, static_cast<std::int16_t>(k % 8), 1 + index + k, 0);
        break;
    }
  }
}

void measure_memory(const ServiceSandbox& sandbox, pid_t pid) {
  const std::uint64_t idle_kb = status_field(pid, "VmRSS");
  std::vector<zel_vanto_client*> clients;
  for (int index = 0; index < max_clients; ++index) {
    clients.push_back(open_client(sandbox));
    fill_client(clients.back(), index);
  }
  const std::int32_t listed = zel_vanto_client_list(clients.front(), nullptr, 0);
  if (listed != max_clients * requests_per_client) {
    misbehaved("the service lists " + std::to_string(listed) + " requests, not " +
               std::to_string(max_clients * requests_per_client));
  }
  const std::uint64_t full_kb = status_field(pid, "VmRSS");
  const std::uint64_t peak_kb = status_field(pid, "VmHWM");
  for (zel_vanto_client* client : clients) {
    zel_vanto_client_close(client);
  }
  std::cout << "memory: RSS " << idle_kb << " kB idle; " << full_kb << " kB with " << max_clients
            << " clients holding " << requests_per_client << " requests each (" << listed
            << " listed); peak " << peak_kb << " kB\n";
}

std::optional<double> seconds_argument(std::span<char*> args) {
  if (args.size() == 1) {
    return 10.0;
  }
  if (args.size() == 3 && std::string_view(args[1]) == "--seconds") {
    char* end = nullptr;
    const double seconds = std::strtod(args[2], &end);
    if (*end == '\0' && seconds > 0 && seconds <= 20) {
      return seconds;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<double> seconds =
      seconds_argument(std::span<char*>(argv, static_cast<std::size_t>(argc)));
  if (!seconds) {
    std::cerr << "usage: vanto_service_load [--seconds N]   (each window, above 0 and at most 20; "
                 "default 10)\n";
    return 2;
  }
  try {
    const ServiceSandbox sandbox;
    ServiceProcess service(sandbox);
    service.start(vanto::bench::service_options());
    std::cout << "vanto-boostd, pid " << service.pid() << ", over " << sandbox.root().string()
              << '\n';
    measure_wake_ups(sandbox, service.pid(), *seconds);
    measure_memory(sandbox, service.pid());
    if (const std::string fault = vanto::testing::service_rest_fault(sandbox); !fault.empty()) {
      misbehaved(fault);
    }
    const std::optional<int> status = service.stop(SIGTERM);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
      misbehaved("the service did not exit 0 on SIGTERM");
    }
    std::cout << "every client gone: no request left, every node put back; SIGTERM: exit 0\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "vanto_service_load: " << error.what() << '\n';
    return 1;
  }
}
