// SPDX-License-Identifier: Apache-2.0
// The packets between the boost service and its clients, byte by byte, as
// the protocol's document gives them: an 8-byte header (the magic "VNTB" as
// the host's 32-bit number, a 16-bit version, a 16-bit type), then a body of
// exactly its type's size; a listing's body is two 32-bit counts (total, and
// the entries carried, at most 4096 and never more than total) followed by
// that many 24-byte entries. Numbers are the host's (little-endian) order.
// A packet's faults are judged in the order a reader meets them: too short
// for the magic, the magic, too short for the header, the version, the type,
// and last the body's size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace vanto::model::packet {

static_assert(std::endian::native == std::endian::little,
              "the magic's bytes below are its little-endian ones");

inline constexpr std::byte magic[4] = {std::byte{'V'}, std::byte{'N'}, std::byte{'T'},
                                       std::byte{'B'}};
inline constexpr std::uint16_t version = 1;
inline constexpr std::size_t header_bytes = 8;

namespace type {
inline constexpr std::uint16_t hello = 1;
inline constexpr std::uint16_t request = 2;
inline constexpr std::uint16_t release = 3;
inline constexpr std::uint16_t list = 4;
inline constexpr std::uint16_t answer = 0x81;
inline constexpr std::uint16_t listing = 0x82;
}  // namespace type

// Field offsets from the packet's start.
namespace at {
inline constexpr std::size_t version = 4;
inline constexpr std::size_t type = 6;
inline constexpr std::size_t node_code = 8;     // request: int16
inline constexpr std::size_t cpu = 10;          // request: int16
inline constexpr std::size_t value = 12;        // request: int32
inline constexpr std::size_t duration = 16;     // request: uint32 milliseconds
inline constexpr std::size_t request_id = 8;    // release: int32
inline constexpr std::size_t result = 8;        // answer: int32
inline constexpr std::size_t total = 8;         // listing: uint32
inline constexpr std::size_t entry_count = 12;  // listing: uint32
inline constexpr std::size_t entries = 16;      // listing: the first entry
}  // namespace at

// An entry's fields, from the entry's start: request id, pid, uid, node code
// (int16), cpu (int16), value, remaining milliseconds.
namespace entry {
inline constexpr std::size_t bytes = 24;
inline constexpr std::size_t request_id = 0;
inline constexpr std::size_t pid = 4;
inline constexpr std::size_t uid = 8;
inline constexpr std::size_t node_code = 12;
inline constexpr std::size_t cpu = 14;
inline constexpr std::size_t value = 16;
inline constexpr std::size_t remaining = 20;
}  // namespace entry

inline constexpr std::size_t max_entries = 4096;

// The body size of each type in its direction; nothing for a type that does
// not go that way. A listing's is the size of its counts.
constexpr std::optional<std::size_t> client_body_bytes(std::uint16_t packet_type) {
  switch (packet_type) {
    case type::hello:
    case type::list:
      return 0;
    case type::request:
      return 12;
    case type::release:
      return 4;
    default:
      return std::nullopt;
  }
}

constexpr std::optional<std::size_t> service_body_bytes(std::uint16_t packet_type) {
  switch (packet_type) {
    case type::answer:
      return 4;
    case type::listing:
      return 8;
    default:
      return std::nullopt;
  }
}

template <typename Number>
Number number_at(std::span<const std::byte> bytes, std::size_t offset) {
  Number number{};
  std::memcpy(&number, bytes.subspan(offset, sizeof number).data(), sizeof number);
  return number;
}

enum class Verdict { accepted, too_short, too_long, not_protocol, wrong_version, unknown_type };

// The header's verdict: accepted when the magic, the whole header and this
// version are there.
inline Verdict header_verdict(std::span<const std::byte> packet) {
  if (packet.size() < sizeof magic) {
    return Verdict::too_short;
  }
  if (std::memcmp(packet.data(), magic, sizeof magic) != 0) {
    return Verdict::not_protocol;
  }
  if (packet.size() < header_bytes) {
    return Verdict::too_short;
  }
  if (number_at<std::uint16_t>(packet, at::version) != version) {
    return Verdict::wrong_version;
  }
  return Verdict::accepted;
}

inline Verdict size_verdict(std::size_t size, std::size_t expected) {
  if (size < expected) {
    return Verdict::too_short;
  }
  return size > expected ? Verdict::too_long : Verdict::accepted;
}

inline Verdict client_verdict(std::span<const std::byte> packet) {
  if (const Verdict header = header_verdict(packet); header != Verdict::accepted) {
    return header;
  }
  const auto body = client_body_bytes(number_at<std::uint16_t>(packet, at::type));
  if (!body) {
    return Verdict::unknown_type;
  }
  return size_verdict(packet.size(), header_bytes + *body);
}

inline Verdict service_verdict(std::span<const std::byte> packet) {
  if (const Verdict header = header_verdict(packet); header != Verdict::accepted) {
    return header;
  }
  const std::uint16_t packet_type = number_at<std::uint16_t>(packet, at::type);
  const auto body = service_body_bytes(packet_type);
  if (!body) {
    return Verdict::unknown_type;
  }
  if (packet_type != type::listing || packet.size() < header_bytes + *body) {
    return size_verdict(packet.size(), header_bytes + *body);
  }
  // A count beyond what a listing may carry makes the packet too long
  // whatever its size.
  const auto count = number_at<std::uint32_t>(packet, at::entry_count);
  if (count > max_entries || count > number_at<std::uint32_t>(packet, at::total)) {
    return Verdict::too_long;
  }
  return size_verdict(packet.size(), at::entries + count * entry::bytes);
}

}  // namespace vanto::model::packet
