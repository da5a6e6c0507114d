// SPDX-License-Identifier: Apache-2.0
#include "boost_service_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <variant>

#include "vanto_service/protocol.h"
#include "vanto_support/child_process.h"
#include "vanto_support/file_content.h"

namespace vanto::testing {
namespace {

// Runs vanto-boostd as a child process over a temporary directory and talks to its socket packet
// by packet. The sandbox lays out node, tracing and state files first; start() then forks,
// executes the program and watches its log until it serves, and stop() signals and reaps it. pid_
// ties these together: it is positive just while there is a child to stop, and the destructor
// relies on it. Waits on files look again every 200 microseconds up to wait_limit, and the raw
// client's waits are bounded by the same limit.
constexpr auto poll_step = std::chrono::microseconds(200);

// Mirrors the kernel's usual mount point, /sys/kernel/tracing, below the sandbox's root.
std::filesystem::path tracefs(const std::filesystem::path& root) {
  return root / "sys/kernel/tracing";
}

}  // namespace

ServiceSandbox::ServiceSandbox() {
  // mkdtemp writes the final name over the six X's, so it needs a buffer of its own that may be
  // changed.
  std::string name = (std::filesystem::temp_directory_path() / "vanto-boostd-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  directory_ = name;
  root_ = directory_ / "root";
  std::filesystem::create_directories(directory_ / "state");
  // Relies on the Node values running from 0 to node_count - 1 without a gap.
  for (std::size_t at = 0; at < node_count; ++at) {
    const auto node = static_cast<Node>(at);
    std::filesystem::create_directories(node_path(node).parent_path());
  }
  // Must come before the GPU node gets its 60, which it would wipe.
  clear_all();
  set(Node::gpu_boost, "60\n");
  std::filesystem::create_directories(tracefs(root_));
  write_file(tracefs(root_) / "trace_marker", "");
  set_tracing(false);
}

ServiceSandbox::~ServiceSandbox() {
  // The service goes first, so that it no longer writes into the directory while that is being
  // removed.
  if (pid_ > 0) {
    (void)stop(SIGKILL);
  }
  // The overload with an error code does not throw on a failed removal, which in a destructor
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void ServiceSandbox::start(const std::vector<std::string>& options) {
  std::vector<std::string> words{VANTO_BOOSTD,
                                 "--root",
                                 root_.string(),
                                 "--socket",
                                 socket(),
                                 "--state-dir",
                                 (directory_ / "state").string()};
  words.insert(words.end(), options.begin(), options.end());
  const std::string log_path = (directory_ / "log").string();
  // The log is appended to across restarts. Searching from its present end keeps the "serving
  // requests" of an earlier run from passing for this one's.
  const std::size_t log_start = log().size();
  pid_ = fork();
  if (pid_ == 0) {
    // O_CLOEXEC closes these two descriptors at the exec, while the copies dup2 makes on standard
    // error and standard input stay open.
    const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log_fd < 0 || null_fd < 0 || dup2(log_fd, STDERR_FILENO) < 0 ||
        dup2(null_fd, STDIN_FILENO) < 0) {
      // _exit leaves out the exit handlers and buffered output the child inherited from the test
      // program, which would otherwise run or appear twice.
      _exit(127);
    }
    // Points into the strings of words, which must therefore not change until the exec. The list
    // ends with a null pointer, as execv requires.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed; the parent then sees the child end and throws.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait_limit;
  while (log().find("serving requests", log_start) == std::string::npos) {
    int status = 0;
    // Sees a service that died at its start without waiting out the limit. The child is reaped
    // here, so pid_ is reset: a later stop() could otherwise signal a process that got the same
    // pid.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("vanto-boostd ended at its start: " + log());
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // pid_ stays set, so the destructor still kills the service that hangs.
      throw std::runtime_error("vanto-boostd did not start: " + log());
    }
    std::this_thread::sleep_for(poll_step);
  }
}

// Gives nothing when no service runs. Afterwards pid_ is -1 whether or not the wait brought a
// status, so a second call does no harm to another process.
std::optional<int> ServiceSandbox::stop(int signal) {
  if (pid_ <= 0) {
    return std::nullopt;
  }
  (void)kill(pid_, signal);
  const std::optional<int> status = wait_for_child(pid_);
  pid_ = -1;
  return status;
}

std::filesystem::path ServiceSandbox::node_path(Node node) const {
  // relative_path() drops the leading slash. Joined with an absolute path, root_ would be thrown
  // away and the result would name the real device's node.
  return root_ / std::filesystem::path(path_variable(node)).relative_path();
}

std::string ServiceSandbox::node(Node node) const { return read_file(node_path(node)); }
void ServiceSandbox::clear(Node node) const { write_file(node_path(node), ""); }
void ServiceSandbox::set(Node node, const std::string& text) const {
  write_file(node_path(node), text);
}

void ServiceSandbox::clear_all() const {
  for (std::size_t at = 0; at < node_count; ++at) {
    clear(static_cast<Node>(at));
  }
}

std::optional<std::chrono::microseconds> ServiceSandbox::wait_for(Node node,
                                                                  const std::string& text) const {
  const auto start = std::chrono::steady_clock::now();
  // Compares the whole content, so a text with a trailing newline does not match one without.
  while (this->node(node) != text) {
    if (std::chrono::steady_clock::now() - start > wait_limit) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(poll_step);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

void ServiceSandbox::set_tracing(bool on) const {
  write_file(tracefs(root_) / "tracing_on", on ? "1\n" : "0\n");
}

void ServiceSandbox::set_state(const std::string& text) const {
  write_file(directory_ / "state" / "state", text);
}

std::vector<std::string> ServiceSandbox::trace_lines() const {
  // The sandbox's marker is a plain file: the counters follow one another.
  const std::string text = read_file(tracefs(root_) / "trace_marker");
  std::vector<std::string> lines;
  // Cuts the text at each "C|". The next search starts two characters on, past the mark just
  // found: "C|7|a|1C|7|b|2" gives "C|7|a|1" and "C|7|b|2".
  for (std::size_t at = text.find("C|"); at != std::string::npos;) {
    const std::size_t next = text.find("C|", at + 2);
    lines.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return lines;
}

std::string ServiceSandbox::log() const {
  const std::string text = read_file(directory_ / "log");
  // Before the first start there is no log yet; taken as empty, it gives start() a size of 0 to
  // search from.
  return text == "<missing>" ? std::string() : text;
}

RawClient::RawClient(const std::string& socket)
    : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zeroed address keeps its terminating
  // null.
  std::strncpy(&address.sun_path[0], socket.c_str(), sizeof(address.sun_path) - 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("cannot connect to " + socket);
  }
}

RawClient::~RawClient() { close(fd_); }

bool RawClient::send(std::span<const std::byte> packet) const {
  // MSG_NOSIGNAL turns a send to a closed connection into a false instead of a SIGPIPE that would
  // kill the test. MSG_DONTWAIT does the same for a full queue instead of blocking.
  return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(packet.size());
}

std::optional<std::vector<std::byte>> RawClient::receive() const {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait_limit.count())) != 1) {
    return std::nullopt;
  }
  // Room for the largest listing, since a sequenced-packet socket drops what does not fit the
  // buffer.
  std::vector<std::byte> packet(service::max_listing_size);
  const ssize_t length = recv(fd_, packet.data(), packet.size(), MSG_DONTWAIT);
  // 0 is the service's close, a negative length an error; the caller gets nothing for both.
  if (length <= 0) {
    return std::nullopt;
  }
  packet.resize(static_cast<std::size_t>(length));
  return packet;
}

std::optional<std::int32_t> RawClient::exchange(std::span<const std::byte> packet) const {
  if (!send(packet)) {
    return std::nullopt;
  }
  const auto answer = receive();
  if (!answer) {
    return std::nullopt;
  }
  // An answer of another type, such as a listing, also gives nothing, so a test cannot mistake it
  // for a result.
  const service::ServiceMessage message = service::parse_service_message(*answer);
  if (const auto* parsed = std::get_if<service::AnswerMessage>(&message)) {
    return parsed->result;
  }
  return std::nullopt;
}

bool RawClient::closed_by_service() const {
  std::vector<std::byte> packet(service::max_listing_size);
  // Packets still queued come before the close, so they are read and dropped. The limit starts
  // anew with each of them.
  while (true) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait_limit.count())) != 1) {
      return false;
    }
    const ssize_t length = recv(fd_, packet.data(), packet.size(), MSG_DONTWAIT);
    // ECONNRESET counts as closed too: a Unix socket reports it when the other side closed with
    // data from here still unread.
    if (length == 0 || (length < 0 && errno == ECONNRESET)) {
      return true;
    }
    if (length < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
}

}  // namespace vanto::testing
