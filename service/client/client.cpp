// SPDX-License-Identifier: Apache-2.0
// libzel-vanto-client: one connection to vanto-boostd per handle; each call
// sends one message and waits for its answer on the caller's thread.
#include <android/log.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <variant>

#include "vanto_service/answer_errors.h"
#include "vanto_service/protocol.h"
#include "zel_vanto_client.h"

struct zel_vanto_client {
  int fd = -1;
};

namespace {

using namespace vanto::service;

constexpr const char* log_tag = "zel-vanto-client";

void log_refusal(const char* call, int error_number) noexcept {
  const AnswerError* const known = answer_error(error_number);
  __android_log_print(ANDROID_LOG_WARN, log_tag, "%s: refused by vanto-boostd: %s (%d): %s", call,
                      known != nullptr ? known->name : "errno", error_number,
                      known != nullptr ? known->meaning : "an error of the system");
}

// Sends one packet; 0 or -errno.
int send_packet(int fd, std::span<const std::byte> packet) noexcept {
  while (true) {
    if (send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) >= 0) {
      return 0;
    }
    if (errno != EINTR) {
      return -errno;
    }
  }
}

// Receives one packet into buffer; its length (which may exceed the buffer's
// when it was cut), or -errno. A connection the service closed is ECONNRESET.
ssize_t receive_packet(int fd, std::span<std::byte> buffer) noexcept {
  while (true) {
    const ssize_t length = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
    if (length > 0) {
      return length;
    }
    if (length == 0) {
      return -ECONNRESET;
    }
    if (errno != EINTR) {
      return -errno;
    }
  }
}

// The service's message in the first length bytes of buffer.
ServiceMessage parse_received(std::span<const std::byte> buffer, ssize_t length) noexcept {
  return parse_service_message(
      buffer.first(std::min(buffer.size(), static_cast<std::size_t>(length))));
}

// What a message that is not the answer the call waits for means to it.
std::int32_t unexpected_message(const ServiceMessage& message) noexcept {
  const auto* fault = std::get_if<MessageFault>(&message);
  return fault != nullptr && *fault == MessageFault::wrong_version ? -EPROTONOSUPPORT : -EPROTO;
}

// Sends packet and waits for an answer: its result, or -errno.
std::int32_t exchange(int fd, std::span<const std::byte> packet) noexcept {
  if (const int sent = send_packet(fd, packet); sent < 0) {
    return sent;
  }
  // One byte more than an answer tells a longer packet from one.
  std::array<std::byte, answer_size + 1> buffer{};
  const ssize_t length = receive_packet(fd, buffer);
  if (length < 0) {
    return static_cast<std::int32_t>(length);
  }
  const ServiceMessage message = parse_received(buffer, length);
  if (const auto* answer = std::get_if<AnswerMessage>(&message)) {
    return answer->result;
  }
  return unexpected_message(message);
}

// Connects fd to path, waiting out an interrupted connect.
int connect_to(int fd, const char* path) noexcept {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  if (length == 0 || length >= sizeof(address.sun_path)) {
    return -ENAMETOOLONG;
  }
  std::memcpy(&address.sun_path[0], path, length + 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return 0;
  }
  if (errno != EINTR) {
    return -errno;
  }
  // An interrupted connect goes on by itself: wait for its outcome.
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) {
      return -errno;
    }
  }
  int error_number = 0;
  socklen_t size = sizeof(error_number);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &size) != 0) {
    return -errno;
  }
  return -error_number;
}

// The result of a call, logged when the service refused it.
std::int32_t reported(const char* call, std::int32_t result) noexcept {
  if (result < 0) {
    log_refusal(call, -result);
  }
  return result;
}

}  // namespace

extern "C" zel_vanto_client* zel_vanto_client_open(const char* socket_path) noexcept {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return nullptr;
  }
  std::int32_t result =
      connect_to(fd, socket_path != nullptr ? socket_path : ZEL_VANTO_CLIENT_SOCKET_PATH);
  if (result == 0) {
    result = reported(__func__, exchange(fd, encode_hello().packet()));
  }
  std::unique_ptr<zel_vanto_client> client(result == 0 ? new (std::nothrow) zel_vanto_client{fd}
                                                       : nullptr);
  if (client == nullptr) {
    close(fd);
    errno = result < 0 ? -result : ENOMEM;
  }
  return client.release();
}

extern "C" std::int32_t zel_vanto_client_request(zel_vanto_client* client, std::int16_t node_code,
                                                 std::int16_t cpu, std::int32_t value,
                                                 std::uint32_t duration_ms) noexcept {
  if (client == nullptr) {
    return -EINVAL;
  }
  const RequestMessage request{node_code, cpu, value, duration_ms};
  return reported(__func__, exchange(client->fd, encode_request(request).packet()));
}

extern "C" std::int32_t zel_vanto_client_release(zel_vanto_client* client,
                                                 std::int32_t request_id) noexcept {
  if (client == nullptr) {
    return -EINVAL;
  }
  return reported(__func__,
                  exchange(client->fd, encode_release(ReleaseMessage{request_id}).packet()));
}

extern "C" std::int32_t zel_vanto_client_list(zel_vanto_client* client,
                                              zel_vanto_request_info* requests,
                                              std::uint32_t capacity) noexcept {
  if (client == nullptr || (requests == nullptr && capacity > 0)) {
    return -EINVAL;
  }
  if (const int sent = send_packet(client->fd, encode_list().packet()); sent < 0) {
    return reported(__func__, sent);
  }
  // A listing is too large for the stack of every caller's thread.
  constexpr std::size_t buffer_size = max_listing_size + 1;
  const std::unique_ptr<std::byte[]> storage(new (std::nothrow) std::byte[buffer_size]);
  if (storage == nullptr) {
    return -ENOMEM;
  }
  const std::span<std::byte> buffer(storage.get(), buffer_size);
  std::int32_t result = 0;
  const ssize_t length = receive_packet(client->fd, buffer);
  if (length < 0) {
    result = static_cast<std::int32_t>(length);
  } else {
    const ServiceMessage message = parse_received(buffer, length);
    if (const auto* listing = std::get_if<ListingView>(&message)) {
      const std::size_t copied = std::min<std::size_t>(listing->counts.entry_count, capacity);
      const std::span<zel_vanto_request_info> out(requests, copied);
      for (std::size_t at = 0; at < copied; ++at) {
        const ListingEntry entry = listing_entry(*listing, at);
        out[at] = zel_vanto_request_info{entry.request_id,  entry.pid, entry.uid,
                                         entry.node_code,   entry.cpu, entry.value,
                                         entry.remaining_ms};
      }
      result = static_cast<std::int32_t>(std::min<std::uint32_t>(listing->counts.total, INT32_MAX));
    } else if (const auto* answer = std::get_if<AnswerMessage>(&message)) {
      result = answer->result < 0 ? answer->result : -EPROTO;
    } else {
      result = unexpected_message(message);
    }
  }
  return reported(__func__, result);
}

extern "C" void zel_vanto_client_close(zel_vanto_client* client) noexcept {
  if (client == nullptr) {
    return;
  }
  // The handle the caller got from open is given back here.
  const std::unique_ptr<zel_vanto_client> owned(client);
  close(owned->fd);
}
