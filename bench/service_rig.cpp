// SPDX-License-Identifier: Apache-2.0
#include "service_rig.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>

#include "vanto_support/child_process.h"
#include "vanto_support/model/node_codes.h"
#include "vanto_support/service_rest.h"
#include "zel_vanto_client.h"

namespace vanto::bench {

// Runs the boost services the benchmarks measure, beside echo processes that give the floor of a
// round trip. The rig's constructor gives each service a sandbox and starts it with the options
// below. A check then boosts and releases one CPU on each, to show that figures taken from them
// mean something. Stopping looks at what each service left behind before it sends SIGTERM. Both
// report the first fault as text, an empty string meaning none.
std::vector<std::string> service_options() { return {"--library", VANTO_LIBRARY}; }

namespace {

// "<what> answered <result> and left "<text>"".
std::string answered_and_left(std::string what, std::int32_t result, const std::string& text) {
  // For instance: the service with tracing_on: its release answered 0 and left "50".
  what.append(" answered ").append(std::to_string(result)).append(" and left \"");
  return what.append(text).append("\"");
}

// "no_tracefs", "tracing_on", "no_tracefs on one CPU".
std::string measured_name(const MeasuredService& measured) {
  return std::string(tracefs_name(measured.tracefs)) + (measured.one_cpu ? " on one CPU" : "");
}

}  // namespace

const char* tracefs_name(Tracefs tracefs) {
  switch (tracefs) {
    case Tracefs::absent:
      return "no_tracefs";
    case Tracefs::off:
      return "tracing_off";
    case Tracefs::on:
      return "tracing_on";
  }
  // Reached by a value that the switch does not name.
  return "?";
}

// The members are built before the rig's body runs, so both echo peers are forked before a service
// starts. The second peer's child inherits the first peer's fd_. Members are destroyed in reverse
// order, so that child is gone before the first peer closes its end.
EchoPeer::EchoPeer() {
  std::array<int, 2> pair{};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair.data()) != 0) {
    throw std::runtime_error("cannot make a socket pair");
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("cannot fork the echo peer");
  }
  if (pid_ == 0) {
    // While the child held a copy of the parent's end, recv would not return 0 when the parent
    // closes its own.
    close(pair[0]);
    std::array<std::byte, 64> packet{};
    while (true) {
      // A packet over 64 bytes would come back cut to 64, as SOCK_SEQPACKET drops the rest.
      const ssize_t length = recv(pair[1], packet.data(), packet.size(), 0);
      if (length <= 0 || send(pair[1], packet.data(), static_cast<std::size_t>(length), 0) < 0) {
        // _exit, not exit: the child must not flush the stdio buffers or run the exit handlers it
        // copied from the parent.
        _exit(0);
      }
    }
  }
  close(pair[1]);
  fd_ = pair[0];
}

EchoPeer::~EchoPeer() {
  // Closing the socket is what ends the child's loop, so it comes before the wait.
  close(fd_);
  (void)testing::wait_for_child(pid_);
}

ServiceRig::ServiceRig() {
  constexpr std::array<Tracefs, 4> states = {Tracefs::absent, Tracefs::off, Tracefs::on,
                                             Tracefs::absent};
  for (std::size_t i = 0; i < states.size(); ++i) {
    MeasuredService& measured = services_.at(i);
    measured.tracefs = states.at(i);
    // True for the last entry alone, i = 3, which one_cpu_service() finds with back().
    measured.one_cpu = i + 1 == states.size();
    measured.sandbox = std::make_unique<ServiceSandbox>(measured.tracefs);
    // The process refers to the sandbox, which therefore is made first and, being declared first,
    // destroyed last.
    measured.process = std::make_unique<ServiceProcess>(*measured.sandbox);
    measured.process->start(service_options());
  }
}

const MeasuredService& ServiceRig::service(Tracefs tracefs) const {
  for (const MeasuredService& measured : services_) {
    // Two services have Tracefs::absent; the one held on a CPU is passed over.
    if (measured.tracefs == tracefs && !measured.one_cpu) {
      return measured;
    }
  }
  throw std::logic_error("no such service");
}

std::string ServiceRig::check() const {
  constexpr std::int16_t cpu = 4;
  const testing::Node node = testing::cpu_node(cpu);
  for (const MeasuredService& measured : services_) {
    const ServiceSandbox& sandbox = *measured.sandbox;
    const std::string name = "the service with " + measured_name(measured);
    zel_vanto_client* const client = zel_vanto_client_open(sandbox.socket().c_str());
    if (client == nullptr) {
      return name + " takes no connection";
    }
    const std::int32_t id = zel_vanto_client_request(client, model::code::cpu_boost, cpu, 50, 0);
    const std::string boosted = sandbox.read(node);
    // A refused request has no id to release; its answer is carried on and reported below.
    const std::int32_t released = id > 0 ? zel_vanto_client_release(client, id) : id;
    // Read before the client closes, since a close also ends the client's requests and would hide
    // a release that did nothing.
    const std::string reset = sandbox.read(node);
    zel_vanto_client_close(client);
    if (id <= 0 || !boosted.starts_with("50")) {
      return answered_and_left(name + ": a CPU boost of 50", id, boosted);
    }
    if (released != 0 || !reset.starts_with('0')) {
      return answered_and_left(name + ": its release", released, reset);
    }
    // Tracing off must leave no mark, just as no tracefs must.
    const bool traced = sandbox.trace().find("vanto:") != std::string::npos;
    if (traced != (measured.tracefs == Tracefs::on)) {
      return name + (traced ? " traced the boost" : " did not trace the boost");
    }
  }
  return {};
}

std::string ServiceRig::stop() {
  std::string fault;
  // The loop goes on after a fault, so that every service is still stopped; later faults are not
  // recorded.
  for (MeasuredService& measured : services_) {
    const std::string name = measured_name(measured);
    const std::string rest = testing::service_rest_fault(*measured.sandbox);
    if (fault.empty() && !rest.empty()) {
      fault.append("the service with ").append(name).append(": ").append(rest);
    }
    const std::optional<int> status = measured.process->stop(SIGTERM);
    // WEXITSTATUS means something only after WIFEXITED: a service killed by a signal is a fault
    // too.
    if (fault.empty() && (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)) {
      // The sandbox goes with the rig: its output is told here.
      fault.append("the service with ")
          .append(name)
          .append(" did not exit 0 on SIGTERM; its output:\n")
          .append(measured.sandbox->log());
    }
  }
  return fault;
}

}  // namespace vanto::bench
