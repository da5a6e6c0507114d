// SPDX-License-Identifier: Apache-2.0
// A client of vanto-boostd that speaks the protocol byte by byte, for what
// the client library never sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vanto::testing {

class RawClient {
 public:
  explicit RawClient(const std::string& socket);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  RawClient(RawClient&&) = delete;
  RawClient& operator=(RawClient&&) = delete;

  // true when the packet went (without waiting for room).
  bool send(std::span<const std::byte> packet) const;
  // The next packet; nothing once the service has closed the connection
  // (or after the wait limit).
  [[nodiscard]] std::optional<std::vector<std::byte>> receive() const;
  // The answer's result to a packet sent; nothing when none came.
  [[nodiscard]] std::optional<std::int32_t> exchange(std::span<const std::byte> packet) const;
  // Whether the service closed the connection, reading what it still sent.
  [[nodiscard]] bool closed_by_service() const;

 private:
  int fd_ = -1;
};

}  // namespace vanto::testing
