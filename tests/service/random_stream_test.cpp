// SPDX-License-Identifier: Apache-2.0
// vanto-boostd under a stream of random messages from many clients at once:
// forked clients, each on a seeded generator, open connections and send
// valid requests, releases and listings mixed with packets cut short, too
// long, of another version or of no type, hang up with requests active, and
// stop reading their answers; the test kills clients at random and starts new
// ones. Every answer a client reads must be one the service may give it. Once
// every client has gone, the service must list no request, every node must
// hold the text that puts it back, the service must still answer, and SIGTERM
// must end it with status 0 and nothing from a sanitizer in its output.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "vanto_service/protocol.h"
#include "vanto_support/child_process.h"
#include "vanto_support/file_content.h"
#include "vanto_support/model/node_codes.h"
#include "vanto_support/service_process.h"
#include "vanto_support/service_rest.h"
#include "vanto_support/service_sandbox.h"

namespace vanto::service {
namespace {

using testing::ServiceProcess;
using testing::ServiceSandbox;
using testing::Tracefs;
namespace code = model::code;

constexpr std::uint64_t stream_seed = 20270103;
constexpr int clients_at_once = 32;
constexpr std::chrono::milliseconds stream_time{3000};
// The test kills a client and starts another every so often.
constexpr int shortest_kill_gap_ms = 10;
constexpr int longest_kill_gap_ms = 60;
// The service's default limit on one client's active requests.
constexpr std::size_t requests_per_client = 32;
// A client gives up on an answer after this, well before the test gives up
// on the client.
constexpr int answer_wait_ms = 3'000;
// How late the service may end a request whose time is up, on a busy machine.
constexpr std::chrono::milliseconds expiry_slack{250};

// What the clients did, counted across all of them in memory they share.
enum class Sent {
  granted,
  refused_as_invalid,
  refused_as_busy,
  released,
  listed,
  outlived,
  bad_packet,
  hung_up,
  deaf,
  kinds,
};
constexpr std::array<const char*, static_cast<std::size_t>(Sent::kinds)> sent_names = {
    "granted requests",
    "invalid requests refused",
    "requests over the limit refused",
    "releases",
    "listings",
    "requests outlived",
    "bad packets",
    "hang-ups",
    "clients that stopped reading"};

struct SharedCounts {
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Sent::kinds)> sent{};
};

// ---- One client's connection ---------------------------------------------

// Why the client's view of the service went wrong; the child exits 1 after
// printing it.
[[noreturn]] void client_fault(std::uint64_t seed, const std::string& what) {
  (void)std::fprintf(stderr, "client of seed %llu: %s\n", static_cast<unsigned long long>(seed),
                     what.c_str());
  _exit(1);
}

class Connection {
 public:
  Connection(const ServiceSandbox& sandbox, std::uint64_t seed)
      : fd_(testing::connect_to_service(sandbox)), seed_(seed) {
    if (fd_ < 0) {
      client_fault(seed_, "cannot connect: errno " + std::to_string(errno));
    }
  }
  ~Connection() { close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&&) = delete;
  Connection& operator=(Connection&&) = delete;

  // False when the service has closed the connection first.
  bool send_packet(std::span<const std::byte> packet, int flags = 0) const {
    return send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL | flags) ==
           static_cast<ssize_t>(packet.size());
  }

  // The next packet, or nothing when the service closed the connection.
  std::optional<std::vector<std::byte>> receive() const {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, answer_wait_ms) != 1) {
      client_fault(seed_,
                   "no answer from the service within " + std::to_string(answer_wait_ms) + " ms");
    }
    const ssize_t length = recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (length <= 0) {
      return std::nullopt;
    }
    return std::vector<std::byte>(buffer_.begin(), buffer_.begin() + length);
  }

  // The result of the answer to packet; nothing when the service hung up.
  std::optional<std::int32_t> exchange(std::span<const std::byte> packet) const {
    if (!send_packet(packet)) {
      return std::nullopt;
    }
    const auto answer = receive();
    if (!answer) {
      return std::nullopt;
    }
    const ServiceMessage message = parse_service_message(*answer);
    const auto* result = std::get_if<AnswerMessage>(&message);
    if (result == nullptr) {
      client_fault(seed_, "an answer that is not an answer message");
    }
    return result->result;
  }

  // Sends packet and expects the service to close the connection, after at
  // most the one answer given: -EPROTONOSUPPORT for another version.
  void expect_hang_up(std::span<const std::byte> packet, bool answered) const {
    if (!send_packet(packet)) {
      return;
    }
    if (answered) {
      const auto answer = receive();
      if (answer) {
        const ServiceMessage message = parse_service_message(*answer);
        const auto* result = std::get_if<AnswerMessage>(&message);
        if (result == nullptr || result->result != -EPROTONOSUPPORT) {
          client_fault(seed_, "another version was not answered -EPROTONOSUPPORT");
        }
      }
    }
    if (receive()) {
      client_fault(seed_, "the service answered a bad packet and kept the connection");
    }
  }

  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
  std::uint64_t seed_;
  mutable std::vector<std::byte> buffer_ = std::vector<std::byte>(max_listing_size + 1);
};

// ---- The random stream ----------------------------------------------------

struct Node {
  std::int16_t code;
  std::int16_t cpu;
  std::int32_t value;
};

class Client {
 public:
  Client(const ServiceSandbox& sandbox, std::uint64_t seed, SharedCounts& counts)
      : sandbox_(sandbox), seed_(seed), random_(seed), counts_(counts) {}

  void run_until(std::chrono::steady_clock::time_point end) {
    while (std::chrono::steady_clock::now() < end) {
      session();
    }
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  void count(Sent sent) { counts_.sent.at(static_cast<std::size_t>(sent)).fetch_add(1); }
  [[noreturn]] void fault(const std::string& what) const { client_fault(seed_, what); }

  // A node and a value the library takes: a GPU boost never starts with 6,
  // so that a restored GPU node cannot be mistaken for a boosted one.
  Node valid_node() {
    switch (pick(0, 3)) {
      case 0:
        return {code::gpu_boost, 0, pick(70, 99)};
      case 1: {
        constexpr std::array<std::int16_t, 3> threads = {
            code::high_cpu_util_boost, code::low_latency_boost, code::thread_pipeline};
        return {threads.at(static_cast<std::size_t>(pick(0, 2))), 0, pick(1, INT16_MAX)};
      }
      default:
        return {code::cpu_boost, static_cast<std::int16_t>(pick(0, 7)), pick(1, INT16_MAX)};
    }
  }

  std::uint32_t duration() {
    return pick(0, 1) == 0 ? 0 : static_cast<std::uint32_t>(pick(1, 100));
  }

  void session() {
    const Connection connection(sandbox_, seed_);
    const auto hello = connection.exchange(encode_hello().packet());
    if (!hello) {
      fault("the service hung up on a hello");
    }
    if (*hello == -EUSERS) {
      return;  // as many clients as it takes; another time
    }
    if (*hello != 0) {
      fault("a hello answered " + std::to_string(*hello));
    }
    untimed_.clear();
    timed_.clear();
    const int steps = pick(1, 60);
    for (int step = 0; step < steps; ++step) {
      const int action = pick(0, 99);
      if (action < 43) {
        request(connection);
      } else if (action < 45) {
        fill(connection);
      } else if (action < 55) {
        invalid_request(connection);
      } else if (action < 72) {
        release_own(connection);
      } else if (action < 77) {
        release_foreign(connection);
      } else if (action < 84) {
        list(connection);
      } else if (action < 85) {
        outlive(connection);
      } else {
        end_badly(connection, action);
        return;
      }
    }
    // The session ends with the connection's close: every request it holds
    // ends with it.
  }

  [[nodiscard]] std::size_t active_at_least() const { return untimed_.size(); }
  [[nodiscard]] std::size_t active_at_most() const { return untimed_.size() + timed_.size(); }

  std::int32_t answer_to(const Connection& connection, std::span<const std::byte> packet) {
    const auto result = connection.exchange(packet);
    if (!result) {
      fault("the service hung up on a well-formed message");
    }
    return *result;
  }

  void request(const Connection& connection) {
    const Node node = valid_node();
    const std::uint32_t lasting = duration();
    const std::int32_t result =
        answer_to(connection, encode_request({node.code, node.cpu, node.value, lasting}).packet());
    if (result > 0) {
      if (active_at_least() >= requests_per_client) {
        fault("a request past the limit was granted");
      }
      if (!issued_.insert(result).second) {
        fault("an id granted twice: " + std::to_string(result));
      }
      (lasting == 0 ? untimed_ : timed_).insert(result);
      count(Sent::granted);
      return;
    }
    if (result == -EBUSY && active_at_most() >= requests_per_client) {
      count(Sent::refused_as_busy);
      return;
    }
    fault("a valid request answered " + std::to_string(result));
  }

  // More requests in a row than one client may hold.
  void fill(const Connection& connection) {
    for (std::size_t sent = 0; sent < requests_per_client + 8; ++sent) {
      request(connection);
    }
  }

  // One field out of range at a time, so that the refusal is known.
  void invalid_request(const Connection& connection) {
    Node node = valid_node();
    std::int32_t expected = -EINVAL;
    switch (pick(0, 3)) {
      case 0:
        node.code = pick(0, 1) == 0 ? code::no_node : static_cast<std::int16_t>(pick(200, 999));
        expected = -ENODEV;
        break;
      case 1:
        node.cpu = static_cast<std::int16_t>(pick(0, 1) == 0 ? pick(8, 300) : pick(-300, -1));
        expected = -ERANGE;
        break;
      case 2:
        node.value = pick(0, 1) == 0 ? pick(-100'000, 0) : pick(INT16_MAX + 1, 1'000'000);
        break;
      default:
        node.value = pick(0, 1) == 0 ? INT32_MIN : INT32_MAX;
        break;
    }
    const std::int32_t result = answer_to(
        connection, encode_request({node.code, node.cpu, node.value, duration()}).packet());
    if (result != expected) {
      fault("an invalid request answered " + std::to_string(result) + ", not " +
            std::to_string(expected));
    }
    count(Sent::refused_as_invalid);
  }

  void release_own(const Connection& connection) {
    const bool untimed = timed_.empty() || (!untimed_.empty() && pick(0, 1) == 0);
    std::set<std::int32_t>& ids = untimed ? untimed_ : timed_;
    if (ids.empty()) {
      return;
    }
    auto chosen = ids.begin();
    std::advance(chosen, pick(0, static_cast<int>(ids.size()) - 1));
    const std::int32_t id = *chosen;
    ids.erase(chosen);
    const std::int32_t result = answer_to(connection, encode_release({id}).packet());
    // A request with a duration may have ended by itself.
    if (result != 0 && !(result == -ENOENT && !untimed)) {
      fault("the release of its own request " + std::to_string(id) + " answered " +
            std::to_string(result));
    }
    count(Sent::released);
  }

  // A request with a duration, waited out: the service must have ended it by
  // itself, so that its release finds nothing.
  void outlive(const Connection& connection) {
    const Node node = valid_node();
    const auto lasting = static_cast<std::uint32_t>(pick(1, 50));
    const std::int32_t id =
        answer_to(connection, encode_request({node.code, node.cpu, node.value, lasting}).packet());
    if (id <= 0) {
      if (id != -EBUSY || active_at_most() < requests_per_client) {
        fault("a valid request answered " + std::to_string(id));
      }
      return;
    }
    issued_.insert(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(lasting) + expiry_slack);
    const std::int32_t result = answer_to(connection, encode_release({id}).packet());
    if (result != -ENOENT) {
      fault("a request of " + std::to_string(lasting) + " ms was still there " +
            std::to_string(expiry_slack.count()) + " ms after its end: its release answered " +
            std::to_string(result));
    }
    count(Sent::outlived);
  }

  // An id this connection was never given: another client's, or none.
  void release_foreign(const Connection& connection) {
    std::int32_t id = pick(0, 1) == 0 ? pick(INT32_MIN, 0) : pick(1, 1'000'000);
    if (untimed_.contains(id) || timed_.contains(id)) {
      return;
    }
    const std::int32_t result = answer_to(connection, encode_release({id}).packet());
    if (result != -ENOENT) {
      fault("the release of a request not its own answered " + std::to_string(result));
    }
    count(Sent::released);
  }

  void list(const Connection& connection) {
    if (!connection.send_packet(encode_list().packet())) {
      fault("the service hung up on a list");
    }
    const auto packet = connection.receive();
    if (!packet) {
      fault("the service hung up on a list");
    }
    const ServiceMessage message = parse_service_message(*packet);
    const auto* listing = std::get_if<ListingView>(&message);
    if (listing == nullptr) {
      fault("a list was not answered with a listing");
    }
    if (listing->counts.total < active_at_least()) {
      fault("a listing of fewer requests than this client holds");
    }
    std::size_t own_untimed = 0;
    for (std::size_t at = 0; at < listing->counts.entry_count; ++at) {
      const ListingEntry entry = listing_entry(*listing, at);
      if (entry.pid != getpid()) {
        continue;
      }
      if (untimed_.contains(entry.request_id)) {
        ++own_untimed;
        if (entry.remaining_ms != until_released) {
          fault("a request until released is listed with a time left");
        }
      } else if (!issued_.contains(entry.request_id)) {
        // An earlier connection's request may still be listed: the service
        // sees that hang-up a moment after this client connects again.
        fault("a listing names a request of this process it never made");
      }
    }
    if (listing->counts.entry_count == listing->counts.total && own_untimed != untimed_.size()) {
      fault("a listing leaves out a request of this client");
    }
    count(Sent::listed);
  }

  // A packet the service must end the connection for, a hang-up, or a client
  // that stops reading its answers.
  void end_badly(const Connection& connection, int action) {
    if (action < 92) {
      bad_packet(connection);
      count(Sent::bad_packet);
    } else if (action < 97) {
      count(Sent::hung_up);
    } else {
      stop_reading(connection);
      count(Sent::deaf);
    }
  }

  void bad_packet(const Connection& connection) {
    const EncodedClientMessage request =
        encode_request({code::cpu_boost, 1, pick(1, INT16_MAX), duration()});
    std::vector<std::byte> packet(request.packet().begin(), request.packet().end());
    bool answered = false;
    switch (pick(0, 6)) {
      case 0:  // cut short, down to nothing but the magic's start
        packet.resize(static_cast<std::size_t>(pick(1, static_cast<int>(packet.size()) - 1)));
        break;
      case 1:  // too long
        packet.resize(packet.size() + static_cast<std::size_t>(pick(1, 200)), std::byte{0x5a});
        break;
      case 2:  // not the protocol
        for (std::byte& byte : packet) {
          byte = static_cast<std::byte>(pick(0, 255));
        }
        packet[0] = std::byte{'X'};
        break;
      case 3: {  // another version
        const int version = pick(0, 1) == 0 ? 0 : protocol_version + pick(1, 100);
        const auto hello = encode_hello(static_cast<std::uint16_t>(version));
        packet.assign(hello.packet().begin(), hello.packet().end());
        answered = true;
        break;
      }
      case 4:  // no client message of that type
        packet[6] = static_cast<std::byte>(pick(0, 1) == 0 ? 0x81 : pick(5, 0x7f));
        packet[7] = std::byte{0};
        break;
      case 5: {  // a second hello
        const auto hello = encode_hello();
        packet.assign(hello.packet().begin(), hello.packet().end());
        break;
      }
      default:  // a packet larger than the service's receive buffer
        packet.resize(static_cast<std::size_t>(pick(100, 70'000)), std::byte{0});
        break;
    }
    connection.expect_hang_up(packet, answered);
  }

  // Sends listings, each answered with a packet of every active request, and
  // never reads one: the service must drop this client, not wait for it,
  // while the connection stays open.
  void stop_reading(const Connection& connection) {
    const auto list_packet = encode_list();
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_wait_ms);
    while (std::chrono::steady_clock::now() < give_up) {
      if (connection.send_packet(list_packet.packet(), MSG_DONTWAIT)) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return;  // dropped
      }
      // The service has not read the last ones yet; or it has dropped this
      // client, which a hang-up of its end shows even with answers unread.
      pollfd ready{connection.fd(), POLLOUT | POLLRDHUP, 0};
      if (poll(&ready, 1, answer_wait_ms) == 1 && (ready.revents & (POLLRDHUP | POLLHUP)) != 0) {
        return;
      }
    }
    fault("the service kept a client that read none of its answers for " +
          std::to_string(answer_wait_ms) + " ms");
  }

  const ServiceSandbox& sandbox_;
  std::uint64_t seed_;
  std::mt19937_64 random_;
  SharedCounts& counts_;
  std::set<std::int32_t> untimed_;
  std::set<std::int32_t> timed_;
  // Every id this process was granted, over all its connections.
  std::set<std::int32_t> issued_;
};

// ---- The test -------------------------------------------------------------

pid_t start_client(const ServiceSandbox& sandbox, std::uint64_t seed, SharedCounts& counts,
                   std::chrono::steady_clock::time_point end) {
  return testing::fork_child([&] {
    Client client(sandbox, seed, counts);
    client.run_until(end);
  });
}

SharedCounts* shared_counts() {
  void* const memory = mmap(nullptr, sizeof(SharedCounts), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return nullptr;
  }
  // The counts live in a shared mapping that the forked clients write; the
  // mapping goes with the test's process.
  return new (memory) SharedCounts;  // NOLINT(cppcoreguidelines-owning-memory)
}

bool holds_sanitizer_report(const std::string& output) {
  constexpr std::array marks{"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:"};
  return std::ranges::any_of(
      marks, [&output](const char* mark) { return output.find(mark) != std::string::npos; });
}

TEST(ServiceRandomStream, EveryNodeEndsAtRestAndTheServiceStillAnswers) {
  const ServiceSandbox sandbox(Tracefs::on);
  ServiceProcess service(sandbox, VANTO_BOOSTD, VANTO_LIBRARY);
  SharedCounts* const counts = shared_counts();
  ASSERT_NE(counts, nullptr);

  // A fixed seed, so that a failing stream runs again as it was.
  std::mt19937_64 random(stream_seed);  // NOLINT(cert-msc51-cpp)
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + stream_time;
  std::vector<pid_t> clients;
  clients.reserve(static_cast<std::size_t>(clients_at_once));
  std::set<pid_t> killed;
  for (int i = 0; i < clients_at_once; ++i) {
    clients.push_back(start_client(sandbox, random(), *counts, end));
  }
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(
        std::uniform_int_distribution<int>(shortest_kill_gap_ms, longest_kill_gap_ms)(random)));
    // The killed client is reaped below; another takes its place.
    const std::size_t chosen =
        std::uniform_int_distribution<std::size_t>(0, clients_at_once - 1)(random);
    const pid_t victim = clients.at(chosen);
    (void)kill(victim, SIGKILL);
    killed.insert(victim);
    clients.push_back(victim);
    clients.at(chosen) = start_client(sandbox, random(), *counts, end);
  }
  int failed = 0;
  for (const pid_t client : clients) {
    const std::optional<int> status = testing::wait_for_child(client);
    ASSERT_TRUE(status.has_value()) << "client " << client << " still ran after the stream";
    const bool killed_here =
        killed.contains(client) && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    if (!killed_here && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
      ++failed;
    }
  }
  EXPECT_EQ(failed, 0) << "clients saw answers the service may not give (their lines above)";
  EXPECT_GT(killed.size(), 10U);
  std::cout << "the stream, " << clients_at_once << " clients at once, " << killed.size()
            << " killed:";
  for (std::size_t kind = 0; kind < sent_names.size(); ++kind) {
    const std::uint64_t sent = counts->sent.at(kind).load();
    std::cout << (kind == 0 ? " " : ", ") << sent << ' ' << sent_names.at(kind);
    EXPECT_GT(sent, 0U) << "the stream sent no " << sent_names.at(kind);
  }
  std::cout << '\n';

  EXPECT_TRUE(service.running()) << testing::read_file(sandbox.output());
  EXPECT_EQ(testing::service_rest_fault(sandbox), "");
  const std::optional<int> status = service.stop();
  ASSERT_TRUE(status.has_value()) << "the service did not end on SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "wait status " << *status << "\n"
      << testing::read_file(sandbox.output());
  const std::string output = testing::read_file(sandbox.output());
  EXPECT_FALSE(holds_sanitizer_report(output)) << output;
  EXPECT_NE(sandbox.trace().find("vanto:"), std::string::npos) << "the boosts were not traced";
  (void)munmap(counts, sizeof(SharedCounts));
}

}  // namespace
}  // namespace vanto::service
