// SPDX-License-Identifier: Apache-2.0
// The messages between vanto-boostd and its clients, one message a packet of
// a SOCK_SEQPACKET socket: a fixed header, then a body of a fixed size for
// each type (a listing's holds two counts and that many entries). Both ends
// are on one machine, so numbers are in its own byte order. Every client
// message has exactly one answer. The encoders and parsers are pure: they
// allocate nothing and read only the bytes they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  listing = 0x82,  // ListingMessage, then its entries: to list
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

inline constexpr std::uint32_t until_released = UINT32_MAX;

struct ListingEntry {
  std::int32_t request_id = 0;
  std::int32_t pid = 0;
  std::uint32_t uid = 0;
  std::int16_t node_code = 0;
  std::int16_t cpu = 0;
  std::int32_t value = 0;
  std::uint32_t remaining_ms = 0;  // until_released for none
};

// The body of a listing; entry_count entries follow it.
struct ListingMessage {
  std::uint32_t total = 0;        // the service's active requests
  std::uint32_t entry_count = 0;  // how many of them the packet carries
};

// The most entries a listing carries: every request the service holds at
// its default limits, twice over. A service holding more lists the first.
inline constexpr std::size_t max_listing_entries = 4096;

inline constexpr std::size_t header_size = sizeof(MessageHeader);
// The largest packet a client sends; a receive buffer of one more byte tells
// a packet that is too long from one that fits.
inline constexpr std::size_t max_client_message_size = header_size + sizeof(RequestMessage);
inline constexpr std::size_t answer_size = header_size + sizeof(AnswerMessage);
inline constexpr std::size_t max_listing_size =
    header_size + sizeof(ListingMessage) + max_listing_entries * sizeof(ListingEntry);

// Why a packet is not a message of this protocol. A client that sends one is
// disconnected; wrong_version is answered first, so that the client can tell
// its user.
enum class MessageFault : std::uint8_t {
  too_short,      // shorter than the header, or than its type's body
  too_long,       // longer than its type's body
  not_protocol,   // no magic at its start
  wrong_version,  // the magic, but another version
  unknown_type,   // no message of that type in this direction
};

using ClientMessage =
    std::variant<MessageFault, HelloMessage, RequestMessage, ReleaseMessage, ListMessage>;

// Reads one packet from a client: its whole length as received, which is
// longer than any message when the packet did not fit the receive buffer.
[[nodiscard]] ClientMessage parse_client_message(std::span<const std::byte> packet) noexcept;

// A listing as received: its counts, and its entries still as bytes, read one
// by one with listing_entry().
struct ListingView {
  ListingMessage counts;
  std::span<const std::byte> entries;
};

using ServiceMessage = std::variant<MessageFault, AnswerMessage, ListingView>;

// Reads one packet from the service. A packet of another version is
// wrong_version, whatever it holds.
[[nodiscard]] ServiceMessage parse_service_message(std::span<const std::byte> packet) noexcept;

// The version a packet's header names, when it starts with the magic.
[[nodiscard]] std::optional<std::uint16_t> packet_version(
    std::span<const std::byte> packet) noexcept;

// Entry `index` of a listing; index must be below its entry_count.
[[nodiscard]] ListingEntry listing_entry(const ListingView& listing, std::size_t index) noexcept;

// Client messages, each into a buffer of its exact size.
using ClientPacket = std::array<std::byte, max_client_message_size>;
struct EncodedClientMessage {
  ClientPacket bytes{};
  std::size_t size = 0;
  [[nodiscard]] std::span<const std::byte> packet() const noexcept {
    return std::span(bytes).first(size);
  }
};
[[nodiscard]] EncodedClientMessage encode_hello(std::uint16_t version = protocol_version) noexcept;
[[nodiscard]] EncodedClientMessage encode_request(const RequestMessage& request) noexcept;
[[nodiscard]] EncodedClientMessage encode_release(const ReleaseMessage& release) noexcept;
[[nodiscard]] EncodedClientMessage encode_list() noexcept;

// An answer, in the header of this service's version.
[[nodiscard]] std::array<std::byte, answer_size> encode_answer(std::int32_t result) noexcept;

// A listing of total requests carrying entries (at most max_listing_entries)
// into out, which must hold listing_size(entries.size()) bytes; returns the
// bytes written.
[[nodiscard]] constexpr std::size_t listing_size(std::size_t entry_count) noexcept {
  return header_size + sizeof(ListingMessage) + entry_count * sizeof(ListingEntry);
}
std::size_t encode_listing(std::uint32_t total, std::span<const ListingEntry> entries,
                           std::span<std::byte> out) noexcept;

}  // namespace vanto::service
