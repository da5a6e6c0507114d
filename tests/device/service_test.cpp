// SPDX-License-Identifier: Apache-2.0
// The boost service on the device kernel, started as the kit's init entry
// starts it, under the kit's policy enforced: it runs in its own domain as the
// nodes' owner with no capability; a client killed with SIGKILL has its boost
// ended; a domain outside the connecting attribute is refused at the socket,
// and nothing is written; a service killed with the GPU boosted and started
// again puts the boot's value back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "device_layout.h"
#include "device_test.h"
#include "kernel_log.h"
#include "kernel_record.h"
#include "program_run.h"
#include "selinux_context.h"
#include "sibling_program.h"
#include "vanto_support/model/node_codes.h"
#include "zel_vanto_client.h"
#include "zel_vanto_secure.h"

namespace vanto::device {
namespace {

using BoostService = DeviceTest<>;

// Long enough for a service that init starts again, short of the suite's limit.
constexpr auto patience = std::chrono::seconds(10);

// The condition is tried before the clock is looked at, so it is tested at least once, and one
// that comes true during the last sleep still counts. The steady clock keeps a change of the wall
// time from moving the deadline.
bool eventually(const std::function<bool()>& holds) {
  const auto until = std::chrono::steady_clock::now() + patience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The record is read afresh on each call, so a restarted service shows up as a new number. Text
// without leading digits gives 0, which callers must rule out before kill(), because kill(0, ...)
// signals the caller's own process group.
pid_t service_pid() {
  return static_cast<pid_t>(std::strtol(read_node(service_pid_record).text.c_str(), nullptr, 10));
}

// A file of /proc/PID less the NUL or newline that ends it.
std::string proc_text(pid_t pid, const std::string& file) {
  std::ifstream stream("/proc/" + std::to_string(pid) + "/" + file);
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // The kernel may end attr/current with a NUL, which would make the comparison with a plain
  // context string fail. A file that can't be opened gives an empty string, not an error.
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) {
    text.pop_back();
  }
  return text;
}

// The lines of /proc/PID/status that start with one of names.
std::vector<std::string> status_lines(pid_t pid, const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  // proc_text() took the final newline off; it is put back because the loop below only takes lines
  // that end in one.
  std::string text = proc_text(pid, "status") + "\n";
  for (std::size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = text.substr(start, end - start);
    for (const std::string& name : names) {
      // The colon makes the whole field name match, not just a prefix of it. Lines come back in
      // the order of the status file, whatever the order of names.
      if (line.starts_with(name + ":")) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

std::vector<Store> stores_of(const std::vector<Store>& stores, const std::string& node) {
  std::vector<Store> of_node;
  std::copy_if(stores.begin(), stores.end(), std::back_inserter(of_node),
               [&](const Store& store) { return store.node == node; });
  return of_node;
}

TEST_F(BoostService, RunsInItsDomainAsTheNodesOwnerWithNoCapabilityOnItsLabelledFiles) {
  const pid_t pid = service_pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(proc_text(pid, "attr/current"), service_domain);
  const std::string uid = std::to_string(client_uid);
  // Uid and Gid each list four ids: real, effective, saved and filesystem. All four must match, so
  // the service can't switch back to an id it kept.
  EXPECT_EQ(status_lines(pid, {"Uid", "Gid", "CapPrm", "CapEff"}),
            (std::vector<std::string>{"Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid,
                                      "Gid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid,
                                      "CapPrm:\t0000000000000000", "CapEff:\t0000000000000000"}));

  struct stat socket_file {};
  ASSERT_EQ(stat(service_socket, &socket_file), 0) << std::generic_category().message(errno);
  EXPECT_TRUE(S_ISSOCK(socket_file.st_mode));
  // The mask drops the file type but keeps the set-id and sticky bits, so one of those set would
  // fail the comparison too.
  EXPECT_EQ(socket_file.st_mode & 07777, 0666U);
  EXPECT_EQ(socket_file.st_uid, client_uid);
  EXPECT_EQ(file_label(service_socket), service_socket_label);
  struct stat state {};
  ASSERT_EQ(stat(service_state, &state), 0) << std::generic_category().message(errno);
  EXPECT_EQ(state.st_mode & 07777, 0700U);
  EXPECT_EQ(state.st_uid, client_uid);
  EXPECT_EQ(file_label(service_state), service_state_label);
}

TEST_F(BoostService, ClientKilledWithSigkillHasItsBoostEnded) {
  // The watch starts before the fork, so that the client's own store falls within it.
  const StoreWatch watch;
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    // The connection is opened after the fork, so the child is its only holder on the client side
    // and its death closes it.
    zel_vanto_client* connection = zel_vanto_client_open(nullptr);
    // A failed open is reported as a negative errno, which the parent's check for a positive
    // result turns into a failure.
    const int request = connection == nullptr ? -errno
                                              : zel_vanto_client_request(
                                                    connection, model::code::cpu_boost, 4, 50, 0);
    (void)write(ready[1], &request, sizeof request);
    // The child must neither return into GoogleTest nor exit by itself: only SIGKILL may end it,
    // with the connection still open.
    for (;;) {
      (void)pause();
    }
  }
  (void)close(ready[1]);
  int request = 0;
  // This blocks until the client has its answer, so the kill can't overtake the request. With the
  // parent's write end closed, a child that dies early gives a short read instead of a hang.
  ASSERT_EQ(read(ready[0], &request, sizeof request), static_cast<ssize_t>(sizeof request));
  (void)close(ready[0]);
  EXPECT_GT(request, 0);
  ASSERT_EQ(kill(client, SIGKILL), 0);
  ASSERT_EQ(waitpid(client, nullptr, 0), client);

  const std::vector<Store> expected = {taken(policy4_boost, "50", "50"),
                                       taken(policy4_boost, "0", "0")};
  // The service ends the boost some time after the client dies, so the second store is waited for.
  EXPECT_TRUE(eventually([&] { return stores_of(watch.stores(), policy4_boost).size() >= 2; }));
  EXPECT_EQ(stores_of(watch.stores(), policy4_boost), expected);
  // Both expected stores are to policy4's node, so a total of two leaves no room for a store
  // elsewhere.
  EXPECT_EQ(watch.stores().size(), expected.size()) << "a store to another node";
}

TEST_F(BoostService, DomainOutsideTheConnectingAttributeIsRefusedAtTheSocket) {
  const StoreWatch watch;
  const DenialWatch denials;
  const testing::ProgramRun run = testing::run_program_onto(
      sibling_program("vanto_exec_in_domain"),
      {outside_domain, sibling_program("vanto_service_request"), "4", "50"}, {.in = STDIN_FILENO});

  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, "open: Permission denied\n");
  // The kernel keeps 15 characters of a program's name, so vanto_service_request appears as
  // vanto_service_r.
  EXPECT_EQ(denials.denials(1), (std::vector<Denial>{{.permissions = "write",
                                                      .comm = "vanto_service_r",
                                                      .name = "vanto_boostd",
                                                      .scontext = outside_domain,
                                                      .tcontext = service_socket_label,
                                                      .tclass = "sock_file"}}));
  EXPECT_EQ(watch.stores(), std::vector<Store>{});
}

TEST_F(BoostService, KilledWithTheGpuBoostedAndStartedAgainPutsTheBootsValueBack) {
  zel_vanto_client* connection = zel_vanto_client_open(nullptr);
  ASSERT_NE(connection, nullptr) << std::generic_category().message(errno);
  const StoreWatch watch;
  EXPECT_GT(zel_vanto_client_request(connection, model::code::gpu_boost, 0, 90, 0), 0);
  EXPECT_EQ(read_node(gpu_boost_path).text, "90\n");
  // The old pid is noted before the kill, as the only way to tell the restarted service from the
  // killed one.
  const pid_t killed = service_pid();
  ASSERT_GT(killed, 0);
  ASSERT_EQ(kill(killed, SIGKILL), 0);

  // The node still reads 90 after the kill, so both a new pid and the boot's text are required.
  EXPECT_TRUE(eventually([&] {
    return service_pid() != killed && read_node(gpu_boost_path).text == gpu_text_at_boot;
  }));
  EXPECT_EQ(stores_of(watch.stores(), gpu_node),
            (std::vector<Store>{taken(gpu_node, "90", "90"), taken(gpu_node, "60", "60")}));
  EXPECT_EQ(proc_text(service_pid(), "attr/current"), service_domain);
  // The connection stays open until here, so that the client's leaving can't be what ended the
  // boost.
  zel_vanto_client_close(connection);
}

}  // namespace
}  // namespace vanto::device
