// SPDX-License-Identifier: Apache-2.0
#include "raw_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <variant>

#include "vanto_service/protocol.h"
#include "vanto_support/child_process.h"

namespace vanto::testing {

RawClient::RawClient(const std::string& socket)
    : fd_(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(&address.sun_path[0], socket.c_str(), sizeof(address.sun_path) - 1);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("cannot connect to " + socket);
  }
}

RawClient::~RawClient() { close(fd_); }

bool RawClient::send(std::span<const std::byte> packet) const {
  return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(packet.size());
}

std::optional<std::vector<std::byte>> RawClient::receive() const {
  pollfd ready{fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(wait_limit.count())) != 1) {
    return std::nullopt;
  }
  std::vector<std::byte> packet(service::max_listing_size);
  const ssize_t length = recv(fd_, packet.data(), packet.size(), MSG_DONTWAIT);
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
  const service::ServiceMessage message = service::parse_service_message(*answer);
  if (const auto* parsed = std::get_if<service::AnswerMessage>(&message)) {
    return parsed->result;
  }
  return std::nullopt;
}

bool RawClient::closed_by_service() const {
  std::vector<std::byte> packet(service::max_listing_size);
  while (true) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait_limit.count())) != 1) {
      return false;
    }
    const ssize_t length = recv(fd_, packet.data(), packet.size(), MSG_DONTWAIT);
    if (length == 0 || (length < 0 && errno == ECONNRESET)) {
      return true;
    }
    if (length < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
  }
}

}  // namespace vanto::testing
