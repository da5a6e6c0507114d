// SPDX-License-Identifier: Apache-2.0
// vanto-boostd end to end: the service started over a sandbox and driven
// through the client library (and, for what that never sends, byte by byte),
// with what each node file holds after each step.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "raw_client.h"
#include "vanto_service/protocol.h"
#include "vanto_support/child_process.h"
#include "vanto_support/service_process.h"
#include "vanto_support/service_sandbox.h"
#include "zel_vanto_client.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

using namespace std::chrono_literals;

// Starts the real service over a sandbox of plain files and checks it from outside: by results at
// the client, node texts, the log and the exit status. The fixture holds sandbox, service and a
// guard that ends the run by SIGTERM; a test first starts the service, then opens its clients.
// Nodes are emptied between steps, so an empty node afterwards means that no write came. Client
// uses the client library, while RawClient sends the packets that library would not. Parameterized
// suites cover refused requests, bad packets and allow-lists, and later tests cover restarts,
// damaged state and tracing.
constexpr std::int16_t cpu_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST;
constexpr std::int16_t gpu_code = ZEL_VANTO_SECURE_CODE_GPU_BOOST;
constexpr std::int16_t low_latency_code = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST;

// A connection of the client library, closed at the end of its scope.
class Client {
 public:
  // Takes errno straight after the open, before another call can change it. It tells the reason
  // for a failure and means nothing when the open succeeded, so tests read open_error() only after
  // open() was false.
  explicit Client(const std::string& socket)
      : client_(zel_vanto_client_open(socket.c_str())), error_(errno) {}
  ~Client() { zel_vanto_client_close(client_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Client(Client&&) = delete;
  Client& operator=(Client&&) = delete;

  [[nodiscard]] bool open() const { return client_ != nullptr; }
  [[nodiscard]] int open_error() const { return error_; }
  std::int32_t request(std::int16_t code, std::int16_t cpu, std::int32_t value,
                       std::uint32_t duration_ms = 0) {
    return zel_vanto_client_request(client_, code, cpu, value, duration_ms);
  }
  std::int32_t release(std::int32_t id) { return zel_vanto_client_release(client_, id); }
  // Asks with room for 16 entries, more than these tests create. A negative count, which is an
  // error, becomes an empty vector, so a caller that expects requests has to check the size.
  std::vector<zel_vanto_request_info> list() {
    std::vector<zel_vanto_request_info> infos(16);
    const std::int32_t count =
        zel_vanto_client_list(client_, infos.data(), static_cast<std::uint32_t>(infos.size()));
    infos.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return infos;
  }

 private:
  // Has to stay declared before error_: members are initialized in this order, and errno must be
  // read after the open has run.
  zel_vanto_client* client_;
  int error_ = 0;
};

// Every run ends as a device's would: SIGTERM, and exit status 0 (a
// sanitizer's report at exit would change it).
struct EndedBySigterm {
  EndedBySigterm(const EndedBySigterm&) = delete;
  EndedBySigterm& operator=(const EndedBySigterm&) = delete;
  EndedBySigterm(EndedBySigterm&&) = delete;
  EndedBySigterm& operator=(EndedBySigterm&&) = delete;
  EndedBySigterm(ServiceProcess& running, const ServiceSandbox& its_sandbox)
      : service(running), sandbox(its_sandbox) {}
  ~EndedBySigterm() {
    // A test that already stopped the service itself leaves no pid here, and its own check of the
    // status stands.
    if (service.pid() > 0) {
      const std::optional<int> status = service.stop(SIGTERM);
      EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << sandbox.log();
    }
  }
  // Held by reference, so both have to outlive this guard.
  ServiceProcess& service;
  const ServiceSandbox& sandbox;
};

// The sandbox holds tracefs with tracing off.
class BoostService : public ::testing::Test {
 protected:
  // The order of these three members matters. They are destroyed from the last to the first, so
  // ended stops the service and can still print the log before the service object and the
  // sandbox's files go.
  ServiceSandbox sandbox{Tracefs::off};
  ServiceProcess service{sandbox};
  EndedBySigterm ended{service, sandbox};
};

// A GPU boost of value (of as many digits as the node's text, which it
// writes over) and its release: what the node holds after each, as
// "<boost>|<after the release>".
std::string gpu_boost_and_restore(Client& client, const ServiceSandbox& sandbox,
                                  std::int32_t value) {
  const std::int32_t boost = client.request(gpu_code, 0, value);
  const std::string boosted = sandbox.read(Node::gpu_boost);
  // Emptied between the two writes, so that the second read shows what the release wrote and not a
  // rest of the boost.
  sandbox.clear(Node::gpu_boost);
  // A refused boost has no id to release. Its error is carried on as the result, which adds
  // "|refused" to the text.
  const std::int32_t released = boost > 0 ? client.release(boost) : boost;
  // With 60 as the node's original, a boost of 90 gives "90|60".
  return boosted + '|' + sandbox.read(Node::gpu_boost) + (released == 0 ? "" : "|refused");
}

TEST_F(BoostService, TwoClientsEachKeepTheirBoostUntilTheLastEnds) {
  service.start();
  Client game(sandbox.socket());
  Client input(sandbox.socket());
  ASSERT_TRUE(game.open() && input.open());
  // The service may have written nodes at its start; emptied here, they show just what the
  // requests below cause.
  sandbox.clear_all();

  const std::int32_t fifty = game.request(cpu_code, 4, 50);
  ASSERT_GT(fifty, 0);
  EXPECT_EQ(sandbox.read(Node::cpu4), "50");
  // From here on an empty node proves that the smaller request and its release wrote nothing,
  // where a node still reading 50 could also have been written again.
  sandbox.clear(Node::cpu4);
  const std::int32_t thirty = input.request(cpu_code, 4, 30);
  ASSERT_GT(thirty, 0);
  EXPECT_EQ(sandbox.read(Node::cpu4), "") << "30 does not win over 50";
  EXPECT_EQ(input.release(thirty), 0);
  EXPECT_EQ(sandbox.read(Node::cpu4), "") << "the node still holds 50";
  // Ids are bound to the connection that made them. Both clients live in this one process, so it
  // cannot be the pid that tells them apart.
  EXPECT_EQ(input.release(fifty), -ENOENT) << "not its request";
  EXPECT_EQ(input.release(thirty), -ENOENT) << "ended already";
  // The request for 30 is gone by now, so nothing is left to fall back to and the node is reset to
  // 0.
  EXPECT_EQ(game.release(fifty), 0);
  EXPECT_EQ(sandbox.read(Node::cpu4), "0");

  // The refused release is logged with the peer's uid and pid, which here are the test's own.
  EXPECT_NE(
      sandbox.log().find("uid " + std::to_string(getuid()) + " pid " + std::to_string(getpid()) +
                         ": release of " + std::to_string(fifty) + " refused"),
      std::string::npos)
      << sandbox.log();
  // A wait status of 0 means a normal exit with status 0. The fixture's guard then finds no
  // service left to stop.
  EXPECT_EQ(service.stop(SIGTERM), 0);
}

struct RefusalRow {
  const char* name;
  std::int16_t code;
  std::int16_t cpu;
  std::int32_t value;
  std::int32_t result;
};

// Takes the sandbox from BoostService and adds the row, so each refusal gets a service of its own.
class RefusedRequest : public BoostService, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(RefusedRequest, SaysWhyAndWritesNothing) {
  const RefusalRow& row = GetParam();
  service.start();
  Client client(sandbox.socket());
  ASSERT_TRUE(client.open());
  sandbox.clear_all();
  EXPECT_EQ(client.request(row.code, row.cpu, row.value), row.result);
  // Looks at each node, not just the one asked for: a wrong code or cpu must not end up in another
  // node either.
  for (std::size_t at = 0; at < node_count; ++at) {
    EXPECT_EQ(sandbox.read(static_cast<Node>(at)), "") << node_name(static_cast<Node>(at));
  }
  EXPECT_NE(sandbox.log().find("pid " + std::to_string(getpid()) + ": request of node code " +
                               std::to_string(row.code)),
            std::string::npos)
      << sandbox.log();
}

// The cpu is checked for the gpu as well, although that is one node for the whole device: -1 gives
// -ERANGE. Values have to fit a signed 16-bit number, so 32'768, one above the largest, is
// -EINVAL, and thread ids keep to the same range.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedRequest,
    ::testing::Values(RefusalRow{"no_node", ZEL_VANTO_SECURE_CODE_NO_NODE, 0, 50, -ENODEV},
                      RefusalRow{"unknown_code", 39, 0, 50, -ENODEV},
                      RefusalRow{"cpu_out_of_range", cpu_code, 8, 50, -ERANGE},
                      RefusalRow{"gpu_cpu_out_of_range", gpu_code, -1, 50, -ERANGE},
                      RefusalRow{"value_zero", cpu_code, 4, 0, -EINVAL},
                      RefusalRow{"value_over_16_bits_signed", gpu_code, 0, 32'768, -EINVAL},
                      RefusalRow{"thread_id_over_16_bits_signed", low_latency_code, 0, 40'000,
                                 -EINVAL}),
    RowName{});

TEST_F(BoostService, ABoostEndsWhenItsTimeIsUp) {
  service.start();
  Client client(sandbox.socket());
  ASSERT_TRUE(client.open());
  sandbox.clear_all();
  // 100 ms for cpu 2, while the 0 on cpu 3 means no end at all; the pair shows that the expiry
  // takes just the one that is due.
  ASSERT_GT(client.request(cpu_code, 2, 70, 100), 0);
  ASSERT_GT(client.request(cpu_code, 3, 80, 0), 0);
  EXPECT_EQ(sandbox.read(Node::cpu2), "70");
  // Emptied so that the "0" waited for can come only from the reset.
  sandbox.clear(Node::cpu2);
  const auto took = sandbox.wait_for(Node::cpu2, "0");
  ASSERT_TRUE(took.has_value());
  EXPECT_EQ(sandbox.read(Node::cpu3), "80") << "a request without a duration stays";
  EXPECT_EQ(client.list().size(), 1U);
}

TEST_F(BoostService, ListsEveryClientsRequestsWithTheirTimeLeft) {
  service.start();
  Client first(sandbox.socket());
  Client second(sandbox.socket());
  const std::int32_t boost = first.request(cpu_code, 4, 50, 10'000);
  const std::int32_t thread = second.request(low_latency_code, 0, 1234);
  // Asks for 90 seconds, beyond the 30 seconds that the service allows without other options.
  const std::int32_t capped = second.request(gpu_code, 5, 90, 90'000);
  ASSERT_GT(boost, 0);
  ASSERT_GT(thread, 0);
  ASSERT_GT(capped, 0);
  const std::vector<zel_vanto_request_info> infos = first.list();
  // The first client sees the second one's requests too, in the order they were made.
  ASSERT_EQ(infos.size(), 3U);
  EXPECT_EQ(infos[0].request_id, boost);
  EXPECT_EQ(infos[0].pid, getpid());
  EXPECT_EQ(infos[0].uid, getuid());
  EXPECT_EQ(infos[0].node_code, cpu_code);
  EXPECT_EQ(infos[0].cpu, 4);
  EXPECT_EQ(infos[0].value, 50);
  // The time left depends on how long the test took to get here. The lower bound leaves it five
  // seconds, the upper one is the duration asked for.
  EXPECT_GT(infos[0].remaining_ms, 5'000U);
  EXPECT_LE(infos[0].remaining_ms, 10'000U);
  EXPECT_EQ(infos[1].node_code, low_latency_code);
  EXPECT_EQ(infos[1].value, 1234);
  EXPECT_EQ(infos[1].remaining_ms, ZEL_VANTO_CLIENT_UNTIL_RELEASED);
  EXPECT_LE(infos[2].remaining_ms, 30'000U) << "capped at the service's maximum";
  // A thread node takes the thread id and a 1 to set it; the release writes the same id with a 0.
  EXPECT_EQ(sandbox.read(Node::low_latency_boost), "1234 1");
  // A list of no room still counts them.
  EXPECT_EQ(zel_vanto_client_list(nullptr, nullptr, 0), -EINVAL);
}

TEST_F(BoostService, AKilledClientsBoostEndsByTheHangUp) {
  service.start();
  // Tells the parent when the child's request was answered. Without it the kill could come before
  // there was a boost to end.
  std::array<int, 2> ready{};
  ASSERT_EQ(pipe2(ready.data(), O_CLOEXEC), 0);
  const std::string socket = sandbox.socket();
  const pid_t child = fork_child([&socket, &ready] {
    Client client(socket);
    const bool sent = client.request(cpu_code, 6, 55) > 0;
    const char byte = sent ? 'y' : 'n';
    const ssize_t written = write(ready[1], &byte, 1);
    (void)written;
    // Keeps the connection open until the SIGKILL, so no release and no close by the library can
    // end the boost first.
    pause();
  });
  // With the parent's copy of the write end closed, a child that dies early makes the read return
  // 0 instead of blocking for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 'y');
  EXPECT_EQ(sandbox.read(Node::cpu6), "55");
  sandbox.clear(Node::cpu6);
  // The kernel closes the killed child's socket, and that hang-up is all the service gets to know.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  const auto took = sandbox.wait_for(Node::cpu6, "0");
  ASSERT_TRUE(took.has_value()) << "the boost outlived its client";
  // Measured, not asserted: from the kill to the reset the test saw.
  std::cout << "SIGKILL to reset: " << took->count() << " us\n";
  // Puts the time into the test report as well, where it can be compared between runs.
  RecordProperty("kill_to_reset_us", static_cast<int>(took->count()));
  (void)wait_for_child(child);
}

// A packet that is not the protocol, too long, cut short or out of order, as
// the second message of a client that holds a boost.
struct BadPacketRow {
  const char* name;
  std::vector<std::byte> packet;
  const char* log_line;
};

std::vector<std::byte> bytes_of(std::span<const std::byte> packet) {
  return {packet.begin(), packet.end()};
}

// A well-formed request for 40 on cpu 5 without an end. The bad packets below are mostly made from
// it by one change, so that just this change can be the reason for the refusal.
std::vector<std::byte> request_bytes() {
  return bytes_of(service::encode_request({cpu_code, 5, 40, 0}).packet());
}

class BadPacket : public BoostService, public ::testing::WithParamInterface<BadPacketRow> {};

TEST_P(BadPacket, EndsOnlyThatClient) {
  const BadPacketRow& row = GetParam();
  service.start();
  Client other(sandbox.socket());
  // A second client with a boost on another cpu: it shows that the bad packet costs no one else
  // their connection or boost.
  ASSERT_GT(other.request(cpu_code, 4, 50), 0);
  RawClient raw(sandbox.socket());
  // The hello has to be accepted with 0 before a request is taken.
  ASSERT_EQ(raw.exchange(service::encode_hello().packet()), 0);
  // No answer at all becomes -1, which fails the check like a refusal.
  ASSERT_GT(raw.exchange(request_bytes()).value_or(-1), 0);
  EXPECT_EQ(sandbox.read(Node::cpu5), "40");
  // Emptied while both boosts stand: the "0" on cpu 5 and the silence on cpu 4 are then the work
  // of the packet that follows.
  sandbox.clear_all();

  ASSERT_TRUE(raw.send(row.packet));
  // Reads on until the close, since the service may still have sent something before it.
  EXPECT_TRUE(raw.closed_by_service());
  EXPECT_TRUE(sandbox.wait_for(Node::cpu5, "0").has_value()) << "its boost ended";
  EXPECT_EQ(sandbox.read(Node::cpu4), "") << "the other client's boost stays";
  EXPECT_GT(other.request(cpu_code, 1, 20), 0) << "and it is served";
  EXPECT_NE(sandbox.log().find("pid " + std::to_string(getpid()) + " sent " + row.log_line),
            std::string::npos)
      << sandbox.log();
}

std::vector<std::byte> cut(std::vector<std::byte> packet, std::size_t size) {
  packet.resize(size);
  return packet;
}

std::vector<std::byte> longer(std::vector<std::byte> packet) {
  packet.push_back(std::byte{0});
  return packet;
}

// Changes just the first byte, so length and the rest are those of a good request and the start of
// the packet alone gives it away.
std::vector<std::byte> other_magic() {
  std::vector<std::byte> packet = request_bytes();
  packet[0] = std::byte{'X'};
  return packet;
}

// The 4096 bytes are both too long and not the protocol, and the log names the second. Cut to 6
// bytes the packet ends within its header, cut to 12 within its body; both are called cut short.
// For the unknown type an answer is sent, a message that goes from the service to the client and
// not the other way.
INSTANTIATE_TEST_SUITE_P(
    Packets, BadPacket,
    ::testing::Values(
        BadPacketRow{"not_the_protocol", other_magic(), "a packet that is not the protocol"},
        BadPacketRow{"one_byte_too_long", longer(request_bytes()), "a packet too long"},
        BadPacketRow{"far_too_long", std::vector<std::byte>(4096, std::byte{0x56}),
                     "a packet that is not the protocol"},
        BadPacketRow{"header_cut_short", cut(request_bytes(), 6), "a packet cut short"},
        BadPacketRow{"body_cut_short", cut(request_bytes(), 12), "a packet cut short"},
        BadPacketRow{"unknown_type", bytes_of(service::encode_answer(0)),
                     "a message of an unknown type"}),
    RowName{});

TEST_F(BoostService, AClientOfAnotherVersionIsToldAndDisconnected) {
  service.start();
  RawClient raw(sandbox.socket());
  // One above the service's own version, so the packet is well formed and differs in nothing but
  // the version.
  ASSERT_TRUE(raw.send(service::encode_hello(service::protocol_version + 1).packet()));
  const auto answer = raw.receive();
  ASSERT_TRUE(answer.has_value());
  // The answer carries the service's version, from which a client can tell which one would be
  // served.
  EXPECT_EQ(service::packet_version(*answer), service::protocol_version);
  const service::ServiceMessage message = service::parse_service_message(*answer);
  ASSERT_TRUE(std::holds_alternative<service::AnswerMessage>(message));
  EXPECT_EQ(std::get<service::AnswerMessage>(message).result, -EPROTONOSUPPORT);
  EXPECT_TRUE(raw.closed_by_service());
  // A request before any hello is no conversation either.
  RawClient hasty(sandbox.socket());
  ASSERT_TRUE(hasty.send(request_bytes()));
  EXPECT_TRUE(hasty.closed_by_service());
  EXPECT_NE(sandbox.log().find("no hello first"), std::string::npos);
}

TEST_F(BoostService, AClientThatNeverReadsIsDisconnectedAndOthersAreServed) {
  service.start();
  RawClient deaf(sandbox.socket());
  // Reads this one answer so that the hello is known to be accepted; from then on nothing more is
  // read.
  ASSERT_EQ(deaf.exchange(service::encode_hello().packet()), 0);
  ASSERT_TRUE(deaf.send(request_bytes()));
  // The request's answer is left in the queue, so the node is what shows that the boost was taken.
  ASSERT_TRUE(sandbox.wait_for(Node::cpu5, "40").has_value());
  sandbox.clear_all();
  // Its answers pile up unread until the service gives up on it.
  for (int sent = 0; sent < 10'000 && deaf.send(service::encode_list().packet()); ++sent) {
  }
  // Giving up on the client also ends its boost, just as a hang-up does.
  EXPECT_TRUE(sandbox.wait_for(Node::cpu5, "0").has_value()) << "its boost ended";
  Client other(sandbox.socket());
  ASSERT_TRUE(other.open());
  EXPECT_GT(other.request(cpu_code, 4, 50), 0);
  EXPECT_EQ(sandbox.read(Node::cpu4), "50");
  EXPECT_NE(sandbox.log().find("does not read its answers"), std::string::npos) << sandbox.log();
}

TEST_F(BoostService, LimitsOnClientsAndRequests) {
  // Small limits, so that the third client and a third request are already over them.
  service.start({"--max-clients", "2", "--max-requests", "2"});
  {
    Client first(sandbox.socket());
    Client second(sandbox.socket());
    ASSERT_TRUE(first.open() && second.open());
    Client third(sandbox.socket());
    EXPECT_FALSE(third.open());
    // The refusal arrives as the errno of the open, so a client can tell a full service from one
    // that is not there.
    EXPECT_EQ(third.open_error(), EUSERS);
    EXPECT_GT(first.request(cpu_code, 0, 10), 0);
    EXPECT_GT(first.request(cpu_code, 1, 10), 0);
    // The limit counts per client: the first is refused its third request on cpu 2, while the
    // second gets that same cpu straight after.
    EXPECT_EQ(first.request(cpu_code, 2, 10), -EBUSY);
    EXPECT_GT(second.request(cpu_code, 2, 10), 0);
  }
  // Gone clients free their places.
  Client again(sandbox.socket());
  // Both places were held until the end of the block above, so this open succeeds only if the
  // service has noticed the clients going.
  EXPECT_TRUE(again.open());
  EXPECT_NE(sandbox.log().find("too many clients"), std::string::npos) << sandbox.log();
}

struct AllowRow {
  const char* name;
  std::vector<std::string> options;
  int error;  // of the open; 0 when it is served
};

class AllowList : public BoostService, public ::testing::WithParamInterface<AllowRow> {};

// The peer is refused at the open already, before it can make a request. The log gives its pid,
// and the errno tells the client that it is a matter of permission.
TEST_P(AllowList, ServesOnlyThoseItNames) {
  const AllowRow& row = GetParam();
  service.start(row.options);
  Client client(sandbox.socket());
  EXPECT_EQ(client.open(), row.error == 0);
  if (row.error != 0) {
    EXPECT_EQ(client.open_error(), row.error);
    EXPECT_NE(sandbox.log().find("pid " + std::to_string(getpid()) +
                                 " refused: not on the "
                                 "allow-list"),
              std::string::npos)
        << sandbox.log();
  }
}

// Read when the rows are made, so that they hold for whichever user runs the tests.
std::string own_uid() { return std::to_string(getuid()); }
std::string own_gid() { return std::to_string(getgid()); }
// Ids no test runner has.
constexpr const char* other_id = "54321";

// An option given twice adds to the list: the own uid counts although another one stands before
// it. A matching gid is enough without any uid, and without either option everyone is served.
INSTANTIATE_TEST_SUITE_P(
    Peers, AllowList,
    ::testing::Values(
        AllowRow{"no_list", {}, 0},
        AllowRow{"its_uid", {"--allow-uid", other_id, "--allow-uid", own_uid()}, 0},
        AllowRow{"its_gid", {"--allow-gid", own_gid()}, 0},
        AllowRow{"another_uid", {"--allow-uid", other_id}, EPERM},
        AllowRow{"another_gid", {"--allow-gid", other_id}, EPERM},
        AllowRow{"another_uid_and_gid", {"--allow-uid", other_id, "--allow-gid", other_id}, EPERM}),
    RowName{});

TEST_F(BoostService, ASupplementaryGroupOnTheAllowListLetsItsMemberIn) {
  // Changing the supplementary groups is a privileged call, so for other users the test is skipped
  // and not failed.
  if (geteuid() != 0) {
    GTEST_SKIP() << "setgroups needs root";
  }
  service.start({"--allow-gid", other_id});
  const std::string socket = sandbox.socket();
  const auto open_in_groups = [&socket](std::vector<gid_t> groups) {
    // Done in a child, because the changed groups would otherwise stay with the test program and
    // the tests after this one.
    const pid_t child = fork_child([&socket, &groups] {
      if (setgroups(groups.size(), groups.data()) != 0) {
        // The exit statuses keep the outcomes apart: 0 for served, 1 for not served, 2 when the
        // groups could not be set. A child that did not exit normally gives -1, so neither
        // expectation below can be met by an accident.
        _exit(2);
      }
      const Client client(socket);
      _exit(client.open() ? 0 : 1);
    });
    const std::optional<int> status = wait_for_child(child);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  };
  // The same id as other_id, here as a number. The child's own uid and primary gid are not on the
  // list, so the supplementary group alone lets it in.
  EXPECT_EQ(open_in_groups({54'321}), 0) << "a member of the group";
  EXPECT_EQ(open_in_groups({54'320, 54'322}), 1) << "members of other groups only";
}

TEST_F(BoostService, AGpuBoostIsRefusedWhileNoOriginalCouldBeCaptured) {
  // A GPU node that holds no number: written to, it would take a boost that
  // no restore could undo.
  sandbox.put(Node::gpu_boost, "none\n");
  // A failed capture does not keep the service from starting; it is logged, and just the GPU is
  // held back.
  service.start();
  EXPECT_NE(sandbox.log().find("could not be captured"), std::string::npos) << sandbox.log();
  Client client(sandbox.socket());
  EXPECT_EQ(client.request(gpu_code, 0, 90), -EIO);
  // The text is still the one put there: the refusal came before any write.
  EXPECT_EQ(sandbox.read(Node::gpu_boost), "none\n");
  EXPECT_GT(client.request(cpu_code, 1, 20), 0) << "other nodes are served";
  // Once the node holds a number, the next GPU request captures it first.
  sandbox.put(Node::gpu_boost, "55");
  // The 55 restored here was put into the node after the start, so it must have been captured by
  // this request.
  EXPECT_EQ(gpu_boost_and_restore(client, sandbox, 90), "90|55");
}

TEST_F(BoostService, ARestartAfterAKillPutsTheDeviceBack) {
  service.start();
  // The first run has already captured the 60 at its start, so emptying the nodes does not lose
  // it.
  sandbox.clear_all();
  {
    Client client(sandbox.socket());
    // One boost of each kind, since each is undone in its own way: the gpu by its original, the
    // cpu by a 0, the thread by its id with a 0.
    ASSERT_GT(client.request(gpu_code, 0, 90), 0);
    ASSERT_GT(client.request(cpu_code, 4, 50), 0);
    ASSERT_GT(client.request(low_latency_code, 0, 1234), 0);
    EXPECT_EQ(sandbox.read(Node::gpu_boost), "90");
    EXPECT_EQ(sandbox.read(Node::low_latency_boost), "1234 1");
    // Killed while its client still holds the boosts.
    EXPECT_EQ(service.stop(SIGKILL).value_or(0) & 0x7f, SIGKILL);
  }
  // The GPU node holds the boost: a capture now would take 90 for the original.
  sandbox.clear_all();
  // Puts back what the killed service had left in the node, after the emptying took it away with
  // the rest.
  sandbox.put(Node::gpu_boost, "90");
  service.start();
  // All the cpu nodes are reset, not just the boosted cpu 4.
  for (int cpu = 0; cpu < ZEL_VANTO_SECURE_CPU_COUNT; ++cpu) {
    EXPECT_EQ(sandbox.read(cpu_node(cpu)), "0") << "cpu " << cpu;
  }
  // The node itself held 90 at this start, so the 60 can only have been kept from the run before
  // the kill.
  EXPECT_EQ(sandbox.read(Node::gpu_boost), "60") << "the boot's original";
  EXPECT_EQ(sandbox.read(Node::low_latency_boost), "1234 0");
  // No pipeline thread was ever set, so there is none to release and the node is not touched.
  EXPECT_EQ(sandbox.read(Node::thread_pipeline), "");

  // The capture lasts through this run too: a boost and its end restore 60.
  Client client(sandbox.socket());
  EXPECT_EQ(gpu_boost_and_restore(client, sandbox, 95), "95|60");
}

TEST_F(BoostService, ADamagedStateFileIsLoggedAndIgnored) {
  // Written before the start, because the service reads its state when it starts.
  sandbox.set_state("vanto-boostd state 1\ncapture 90 12\n");
  // Differs from the 90 in the damaged file, so the value restored later tells which of the two
  // the service believed.
  sandbox.put(Node::gpu_boost, "70");
  service.start();
  EXPECT_NE(sandbox.log().find("is damaged: ignored"), std::string::npos) << sandbox.log();
  Client client(sandbox.socket());
  EXPECT_EQ(gpu_boost_and_restore(client, sandbox, 95), "95|70")
      << "captured afresh, not the damaged 90";
}

TEST_F(BoostService, SigtermEndsEveryRequestAndExitsZero) {
  service.start();
  Client client(sandbox.socket());
  ASSERT_GT(client.request(gpu_code, 0, 90), 0);
  // Twenty seconds are far from over when the signal comes, so the reset below is due to the
  // signal and not to an expiry.
  ASSERT_GT(client.request(cpu_code, 7, 50, 20'000), 0);
  ASSERT_GT(client.request(low_latency_code, 0, 1234), 0);
  // What the nodes hold from here on was written during the shutdown.
  sandbox.clear_all();
  const std::optional<int> status = service.stop(SIGTERM);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // Each node gets the same text as at an ordinary end of its request: 0 for the cpu, the captured
  // 60 for the gpu, the id with a 0 for the thread.
  EXPECT_EQ(sandbox.read(Node::cpu7), "0");
  EXPECT_EQ(sandbox.read(Node::gpu_boost), "60");
  EXPECT_EQ(sandbox.read(Node::low_latency_boost), "1234 0");
  EXPECT_EQ(sandbox.read(Node::cpu0), "") << "nothing else is written";
}

TEST_F(BoostService, TracesEachChangeOfAWinningValueOnlyWhileTracingIsOn) {
  service.start();
  EXPECT_TRUE(sandbox.trace_lines().empty()) << "tracing was off at the start";
  // Switched on after the start: the service has to notice the change while it runs.
  sandbox.set_tracing(true);
  Client client(sandbox.socket());
  const std::int32_t boost = client.request(cpu_code, 4, 50);
  // Loses to the 50, so it leaves no line in the trace until the 50 is released.
  ASSERT_GT(client.request(cpu_code, 4, 30), 0);
  const std::int32_t gpu = client.request(gpu_code, 0, 90);
  const std::int32_t thread = client.request(low_latency_code, 0, 1234);
  // The winning value falls to the waiting 30, and this is what gets traced, not a 0.
  EXPECT_EQ(client.release(boost), 0);
  EXPECT_EQ(client.release(gpu), 0);
  EXPECT_EQ(client.release(thread), 0);
  const std::string pid = std::to_string(service.pid());
  // Six lines for seven calls, the losing 30 being the one without. Cpu and thread counters carry
  // the cpu or the thread id in their name, a thread counts as 1 or 0, and the gpu's release shows
  // its original 60.
  EXPECT_EQ(
      sandbox.trace_lines(),
      (std::vector<std::string>{
          "C|" + pid + "|vanto:cpu_boost.4|50", "C|" + pid + "|vanto:gpu_boost|90",
          "C|" + pid + "|vanto:low_latency_boost.1234|1", "C|" + pid + "|vanto:cpu_boost.4|30",
          "C|" + pid + "|vanto:gpu_boost|60", "C|" + pid + "|vanto:low_latency_boost.1234|0"}));
  sandbox.set_tracing(false);
  // The boost is written as usual; tracing has no say in what the nodes get.
  ASSERT_GT(client.request(cpu_code, 5, 50), 0);
  EXPECT_EQ(sandbox.read(Node::cpu5), "50");
  EXPECT_EQ(sandbox.trace_lines().size(), 6U) << "nothing traced while tracing is off";
}

}  // namespace
}  // namespace vanto::testing
