// SPDX-License-Identifier: Apache-2.0
#include "boost_service.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <pthread.h>
#include <algorithm>
#include <array>
#include <cerrno>

#include <csignal>
#include <ctime>
#include <map>
#include <span>
#include <variant>

#include "log.h"
#include "vanto_service/protocol.h"

namespace vanto::boostd {
namespace {

using namespace vanto::service;

// Runs the single-threaded loop that accepts clients, checks who they are, hands their requests to
// the Arbiter and sends back its answers. run() waits in epoll_wait, takes the trace watch first,
// gives every other ready descriptor to its handler and re-arms the timer once the batch is done.
// A packet goes from serve_client() through handle_packet() to the arbiter and back through
// answer(); a client must say hello before anything else is taken. disconnect() drops a client
// held in clients_ and ends its requests, so a Connection reference may dangle after an answer().
Millis monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds are cut off, not rounded: 12 s and 345,999,999 ns give 12345. A timer set for
  // 12345 ms does not fire before that instant, so the time read after it is 12345 or more.
  return Millis(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
}

const char* fault_text(MessageFault fault) {
  switch (fault) {
    case MessageFault::too_short:
      return "a packet cut short";
    case MessageFault::too_long:
      return "a packet too long";
    case MessageFault::not_protocol:
      return "a packet that is not the protocol";
    case MessageFault::wrong_version:
      return "another protocol version";
    case MessageFault::unknown_type:
      return "a message of an unknown type";
  }
  // Reached only by a value outside the enumerators; with no default case, the compiler can warn
  // when a new fault has no text.
  return "a bad packet";
}

// One client connection and its peer's credentials.
struct Connection {
  // Closed by disconnect() or ~Service, not by the struct, which is copied into clients_.
  int fd = -1;
  std::uint64_t id = 0;
  Requester requester;
  bool greeted = false;
  // The errno its hello is answered with when it is refused, else 0.
  int refusal = 0;
};

// Holds references to the options, the library and the trace counter, and its arbiter one to the
// writer: all four must outlive it.
class Service {
 public:
  Service(int listening, const ServiceOptions& options, const Library& library, NodeWriter& writer,
          TraceCounter& trace)
      : listening_(listening),
        options_(options),
        library_(library),
        arbiter_(options.limits, writer),
        trace_(trace),
        listing_(max_listing_size) {}
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  Service(Service&&) = delete;
  Service& operator=(Service&&) = delete;

  int run();

 private:
  bool set_up();
  void watch(int fd) const;
  void accept_clients();
  [[nodiscard]] int refusal_for(int fd, const Requester& requester, gid_t gid) const;
  void serve_client(int fd, std::uint32_t events);
  // An answer that cannot be sent disconnects the client.
  void handle_packet(Connection& client, std::span<const std::byte> packet);
  bool answer(Connection& client, std::span<const std::byte> packet);
  bool answer(Connection& client, std::int32_t result);
  void disconnect(int fd);
  void arm_timer();

  int listening_;
  const ServiceOptions& options_;
  const Library& library_;
  Arbiter arbiter_;
  TraceCounter& trace_;
  int epoll_ = -1;
  int timer_ = -1;
  int signals_ = -1;
  // The end time the timer is set for; nothing while it is disarmed or has fired.
  std::optional<Millis> armed_;
  // Keyed by descriptor. The kernel reuses descriptors, so the arbiter is given the connection's
  // id instead.
  std::map<int, Connection> clients_;
  std::size_t admitted_ = 0;       // connections that are not refused
  bool listening_paused_ = false;  // out of descriptors
  std::uint64_t last_client_ = 0;
  // Allocated once at the largest size and used again for each listing.
  std::vector<std::byte> listing_;
};

// Closes what set_up() opened, even when it stopped halfway: a descriptor still at -1 is skipped.
// listening_ stays open, as it belongs to the caller of serve().
Service::~Service() {
  for (const auto& [fd, client] : clients_) {
    close(fd);
  }
  for (const int fd : {epoll_, timer_, signals_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void Service::watch(int fd) const {
  epoll_event event{};
  // Without EPOLLET a descriptor is reported for as long as it is ready. serve_client() relies on
  // that when it reads one packet and leaves the rest.
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = fd;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "epoll_ctl: %s", error_text(errno));
  }
}

bool Service::set_up() {
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // The signals must be blocked before signalfd can deliver them; unblocked, their default action
  // would end the process before the requests are ended.
  if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) {
    return false;
  }
  // A client gone between its request and the answer must not end us;
  // answers are sent with MSG_NOSIGNAL besides.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    return false;
  }
  signals_ = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (signals_ < 0 || timer_ < 0 || epoll_ < 0) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "cannot set up the loop: %s",
                        error_text(errno));
    return false;
  }
  watch(listening_);
  watch(signals_);
  watch(timer_);
  // A negative watch means there is nothing to wait for, and the loop then runs without it.
  if (trace_.watch() >= 0) {
    watch(trace_.watch());
  }
  return true;
}

// Returns 0 to admit the client, or the errno that its hello will be answered with. The allow-list
// is checked before the count, so a user who is not on it gets EPERM even when the service is
// full.
int Service::refusal_for(int fd, const Requester& requester, gid_t gid) const {
  if (!options_.allowed_uids.empty() || !options_.allowed_gids.empty()) {
    bool allowed =
        std::ranges::find(options_.allowed_uids, requester.uid) != options_.allowed_uids.end() ||
        std::ranges::find(options_.allowed_gids, gid) != options_.allowed_gids.end();
#ifdef SO_PEERGROUPS
    // Supplementary groups cost a system call, so they are asked for only when neither the uid nor
    // the primary gid has matched.
    if (!allowed && !options_.allowed_gids.empty()) {
      std::vector<gid_t> groups(64);
      // size goes in as the room in bytes and comes back as the bytes used. With a 4-byte gid_t
      // there is room for 256 bytes; a peer in 100 groups gets ERANGE with size set to 400, and
      // the second call has room for all 100.
      auto size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
      if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0 && errno == ERANGE) {
        groups.resize(size / sizeof(gid_t));
        size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0) {
          size = 0;
        }
      }
      groups.resize(size / sizeof(gid_t));
      allowed = std::ranges::any_of(groups, [this](gid_t group) {
        return std::ranges::find(options_.allowed_gids, group) != options_.allowed_gids.end();
      });
    }
#else
    (void)fd;
#endif
    if (!allowed) {
      return EPERM;
    }
  }
  if (admitted_ >= options_.max_clients) {
    return EUSERS;
  }
  return 0;
}

// Takes every pending connection until accept4 says EAGAIN, which needs a non-blocking listening
// socket: a blocking one would hold up the whole loop here.
void Service::accept_clients() {
  while (true) {
    const int fd = accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Only this one connection attempt was lost; others may still be waiting.
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      if (errno == EMFILE || errno == ENFILE) {
        // The pending connection would wake the loop again at once: stop
        // listening until a client leaves.
        __android_log_print(ANDROID_LOG_ERROR, log_tag,
                            "accept: %s: no new clients until one leaves", error_text(errno));
        epoll_ctl(epoll_, EPOLL_CTL_DEL, listening_, nullptr);
        listening_paused_ = true;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        __android_log_print(ANDROID_LOG_ERROR, log_tag, "accept: %s", error_text(errno));
      }
      return;
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
      __android_log_print(ANDROID_LOG_ERROR, log_tag, "SO_PEERCRED: %s", error_text(errno));
      close(fd);
      continue;
    }
    // Braced initializers are evaluated left to right, so the id is raised first and the requester
    // gets the same number: the first client has 1 in both places. Ids are not reused, unlike
    // descriptors.
    Connection client{fd, ++last_client_, {last_client_, credentials.pid, credentials.uid}};
    client.refusal = refusal_for(fd, client.requester, credentials.gid);
    // A refused client is kept until its hello has been read and answered
    // (closing over an unread packet would reset the connection before the
    // client reads why), but no more of them than of admitted ones.
    if (client.refusal != 0 && clients_.size() - admitted_ >= options_.max_clients) {
      __android_log_print(ANDROID_LOG_WARN, log_tag,
                          "uid %u pid %d refused: too many refused connections at once",
                          client.requester.uid, client.requester.pid);
      // This client gets no answer. With max_clients at 64, at most 64 admitted and 64 refused
      // connections are held, 128 in all.
      close(fd);
      continue;
    }
    if (client.refusal == 0) {
      ++admitted_;
    }
    clients_.emplace(fd, client);
    watch(fd);
  }
}

// Returns false once the client has been disconnected; client is then destroyed and must not be
// touched. Sending never waits, so that a client that does not read cannot stall the others.
bool Service::answer(Connection& client, std::span<const std::byte> packet) {
  if (send(client.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
      static_cast<ssize_t>(packet.size())) {
    return true;
  }
  // Saved at once, since the logging call may change errno.
  const int error = errno;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    __android_log_print(ANDROID_LOG_WARN, log_tag,
                        "uid %u pid %d does not read its answers: disconnected",
                        client.requester.uid, client.requester.pid);
  }
  disconnect(client.fd);
  return false;
}

bool Service::answer(Connection& client, std::int32_t result) {
  return answer(client, encode_answer(result));
}

void Service::handle_packet(Connection& client, std::span<const std::byte> packet) {
  const ClientMessage message = parse_client_message(packet);
  // An answer that cannot be sent disconnects the client, and client with it.
  const int fd = client.fd;
  const Requester who = client.requester;
  if (const auto* fault = std::get_if<MessageFault>(&message)) {
    __android_log_print(ANDROID_LOG_WARN, log_tag, "uid %u pid %d sent %s: disconnected", who.uid,
                        who.pid, fault_text(*fault));
    if (*fault == MessageFault::wrong_version) {
      // If this fails the client is already gone, and the disconnect() below finds no entry and
      // does nothing.
      answer(client, -EPROTONOSUPPORT);
    }
    disconnect(fd);
    return;
  }
  const bool hello = std::holds_alternative<HelloMessage>(message);
  // Equal means out of order: a hello from a greeted client (both true) or another message from
  // one not greeted (both false).
  if (hello == client.greeted) {
    __android_log_print(ANDROID_LOG_WARN, log_tag, "uid %u pid %d: %s: disconnected", who.uid,
                        who.pid, hello ? "a second hello" : "no hello first");
    disconnect(fd);
    return;
  }
  if (hello) {
    // A refused client gets no further than this: greeted stays false, so its requests cannot
    // reach the arbiter.
    if (client.refusal != 0) {
      __android_log_print(ANDROID_LOG_WARN, log_tag, "uid %u pid %d refused: %s", who.uid, who.pid,
                          client.refusal == EPERM ? "not on the allow-list" : "too many clients");
      answer(client, -client.refusal);
      disconnect(fd);
      return;
    }
    // Set before the answer, because a failed answer destroys client.
    client.greeted = true;
    answer(client, 0);
    return;
  }
  if (const auto* request = std::get_if<RequestMessage>(&message)) {
    // The node index is looked up here, which keeps the arbiter free of the library.
    const Ask ask{request->node_code, library_.get_sysfs_node_index(request->node_code),
                  request->cpu, request->value, request->duration_ms};
    const std::int32_t result = arbiter_.request(monotonic_now(), who, ask);
    if (result < 0) {
      __android_log_print(ANDROID_LOG_WARN, log_tag,
                          "uid %u pid %d: request of node code %d, cpu %d, value %d refused: %s",
                          who.uid, who.pid, request->node_code, request->cpu, request->value,
                          error_text(-result));
    }
    // Sent as the arbiter gave it: an id above 0 or a negative errno. A refused request does not
    // cost the client its connection.
    answer(client, result);
    return;
  }
  if (const auto* release = std::get_if<ReleaseMessage>(&message)) {
    const std::int32_t result = arbiter_.release(who.client, release->request_id);
    if (result < 0) {
      __android_log_print(ANDROID_LOG_WARN, log_tag, "uid %u pid %d: release of %d refused: %s",
                          who.uid, who.pid, release->request_id, error_text(-result));
    }
    answer(client, result);
    return;
  }
  // Whatever message is left asks for the listing, which covers the active requests of every
  // client, not only this one's.
  const std::vector<ListingEntry> entries = arbiter_.list(monotonic_now());
  const std::size_t size =
      encode_listing(static_cast<std::uint32_t>(entries.size()), entries, listing_);
  answer(client, std::span(listing_).first(size));
}

void Service::serve_client(int fd, std::uint32_t events) {
  // One packet a wake-up: epoll reports the socket again while it holds more,
  // so that what the loop takes first (tracing_on's watch) and the other
  // clients come between the packets of one client.
  const auto found = clients_.find(fd);
  if (found == clients_.end()) {
    return;
  }
  // One byte more than the largest message tells a longer packet from one.
  std::array<std::byte, max_client_message_size + 1> buffer{};
  ssize_t length = 0;
  do {
    // MSG_TRUNC returns the packet's real length even when the buffer was too small, so the span
    // below is capped at the buffer: one byte over the limit is enough to show a packet that is
    // too long.
    length = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
  } while (length < 0 && errno == EINTR);
  if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // A hang-up with nothing left to read would be reported again at every wait, so the client is
    // dropped here.
    if ((events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) != 0) {
      disconnect(fd);
    }
    return;
  }
  // An empty packet also reads as 0 and is treated as a hang-up.
  if (length <= 0) {
    // The client hung up (closed, exited, killed) or its socket failed.
    disconnect(fd);
    return;
  }
  handle_packet(found->second, std::span<const std::byte>(buffer).first(
                                   std::min(buffer.size(), static_cast<std::size_t>(length))));
}

// May be called twice for one client; the second call finds no entry and returns. The requests are
// ended first, while the entry still holds the id.
void Service::disconnect(int fd) {
  const auto found = clients_.find(fd);
  if (found == clients_.end()) {
    return;
  }
  arbiter_.end_client(found->second.id);
  if (found->second.refusal == 0) {
    --admitted_;
  }
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  clients_.erase(found);
  // The close above freed a descriptor. A connection still pending makes the socket readable as
  // soon as it is watched again.
  if (listening_paused_) {
    listening_paused_ = false;
    watch(listening_);
  }
}

void Service::arm_timer() {
  const std::optional<Millis> next = arbiter_.next_end();
  // Most rounds leave the nearest end as it was, and then need no system call.
  if (next == armed_) {
    return;
  }
  itimerspec when{};  // all zero: disarmed
  // The time is absolute, on the clock monotonic_now() reads: 12345 ms becomes 12 s and
  // 345,000,000 ns.
  if (next) {
    when.it_value.tv_sec = static_cast<time_t>(next->count() / 1000);
    when.it_value.tv_nsec = static_cast<long>((next->count() % 1000) * 1'000'000);
  }
  if (timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, log_tag, "timerfd_settime: %s", error_text(errno));
    return;
  }
  // Recorded only on success, so that a failed call is tried again after the next batch.
  armed_ = next;
}

int Service::run() {
  if (!set_up()) {
    return 1;
  }
  bool stopping = false;
  std::array<epoll_event, 64> events{};
  while (!stopping) {
    const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), -1);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      __android_log_print(ANDROID_LOG_ERROR, log_tag, "epoll_wait: %s", error_text(errno));
      return 1;
    }
    const auto ready = std::span(events).first(static_cast<std::size_t>(count));
    // tracing_on's watch is readable from the moment it was written, so it is
    // taken first: a request sent after tracing was turned on is traced.
    if (std::ranges::any_of(
            ready, [this](const epoll_event& event) { return event.data.fd == trace_.watch(); })) {
      trace_.refresh();
    }
    for (const epoll_event& event : ready) {
      const int fd = event.data.fd;
      if (fd == trace_.watch()) {
        continue;
      }
      if (fd == listening_) {
        accept_clients();
      } else if (fd == signals_) {
        signalfd_siginfo signal{};
        if (read(signals_, &signal, sizeof(signal)) == sizeof(signal)) {
          __android_log_print(ANDROID_LOG_INFO, log_tag, "signal %u: ending every request",
                              signal.ssi_signo);
          // The rest of this batch is still served before the loop ends.
          stopping = true;
        }
      } else if (fd == timer_) {
        std::uint64_t expirations = 0;
        // Reading clears the timer's readiness; left unread, it would wake the loop again at once.
        const ssize_t drained = read(timer_, &expirations, sizeof(expirations));
        (void)drained;
        // The timer fires once and is now spent. Keeping the old time would let arm_timer() take
        // it for still set.
        armed_.reset();
        arbiter_.expire(monotonic_now());
      } else {
        serve_client(fd, event.events);
      }
    }
    // Once a batch, after every handler: however many requests came and went, the timer is set at
    // most once.
    arm_timer();
  }
  // Puts the nodes back to rest before the process goes away.
  arbiter_.end_all();
  return 0;
}

}  // namespace

int serve(int listening, const ServiceOptions& options, const Library& library, NodeWriter& writer,
          TraceCounter& trace) {
  // Its destructor closes the clients' connections on return; the listening socket is left to the
  // caller.
  Service service(listening, options, library, writer, trace);
  return service.run();
}

}  // namespace vanto::boostd
