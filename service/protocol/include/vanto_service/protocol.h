// SPDX-License-Identifier: Apache-2.0
// The messages between vanto-boostd and its clients, one message a packet of
// a SOCK_SEQPACKET socket: a fixed header, then a body of a fixed size for
// each type (a listing's holds a count and that many entries). Both ends are
// on one machine, so numbers are in its own byte order. Every client message
// has exactly one answer; the parser is pure and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace vanto::service {

// "VNTB" read as a native number; a packet that does not start with it is
// not this protocol.
inline constexpr std::uint32_t protocol_magic = 0x42544e56U;
// Changes whenever a message's layout or meaning does.
inline constexpr std::uint16_t protocol_version = 1;

enum class MessageType : std::uint16_t {
  // Client to service.
  hello = 1,    // the first message of a connection: no body
  request = 2,  // RequestMessage
  release = 3,  // ReleaseMessage
  list = 4,     // no body
  // Service to client.
  answer = 0x81,   // AnswerMessage: to hello, request and release
  listing = 0x82,  // ListingMessage: to list
};

struct MessageHeader {
  std::uint32_t magic = protocol_magic;
  std::uint16_t version = protocol_version;
  MessageType type{};
};

struct HelloMessage {};

struct RequestMessage {
  std::int16_t node_code = 0;
  std::int16_t cpu = 0;
  std::int32_t value = 0;
  std::uint32_t duration_ms = 0;  // 0: until released
};

struct ReleaseMessage {
  std::int32_t request_id = 0;
};

struct ListMessage {};

struct AnswerMessage {
  // A request id above 0, 0 for success, or -errno.
  std::int32_t result = 0;
};

struct ListingEntry {
  std::int32_t request_id = 0;
  std::int32_t pid = 0;
  std::uint32_t uid = 0;
  std::int16_t node_code = 0;
  std::int16_t cpu = 0;
  std::int32_t value = 0;
  std::uint32_t remaining_ms = 0;  // until_released for none
};

inline constexpr std::uint32_t until_released = UINT32_MAX;

// The most entries a listing carries: every request the service can hold at
// its largest limits.
inline constexpr std::size_t max_listing_entries = 4096;

// Why a packet from a client is not a message of this protocol. A client
// that sends one is disconnected; wrong_version is answered first, so that
// the client can tell its user.
enum class MessageFault : std::uint8_t {
  too_short,      // shorter than the header, or than its type's body
  too_long,       // longer than its type's body
  not_protocol,   // no magic at its start
  wrong_version,  // the magic, but another version
  unknown_type,   // no client message of that type
};

using ClientMessage =
    std::variant<MessageFault, HelloMessage, RequestMessage, ReleaseMessage, ListMessage>;

// Reads one packet from a client (its whole length as received, which may
// be longer than any message when the receive was cut).
[[nodiscard]] ClientMessage parse_client_message(std::span<const std::byte> packet) noexcept;

// The largest packet a client sends; a receive buffer of one more byte tells
// a packet that is too long from one that fits.
inline constexpr std::size_t max_client_message_size = 8 + sizeof(RequestMessage);

}  // namespace vanto::service
