// SPDX-License-Identifier: Apache-2.0
#include "vanto_service/protocol.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vanto::service {
namespace {

// Every message is copied byte for byte, so no layout may hold padding.
static_assert(sizeof(MessageHeader) == 8);
static_assert(sizeof(RequestMessage) == 12);
static_assert(sizeof(ReleaseMessage) == 4);
static_assert(sizeof(AnswerMessage) == 4);
static_assert(sizeof(ListingMessage) == 8);
static_assert(sizeof(ListingEntry) == 24);

template <typename T>
T read_at(std::span<const std::byte> bytes, std::size_t offset) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  std::memcpy(&value, bytes.subspan(offset, sizeof(T)).data(), sizeof(T));
  return value;
}

template <typename T>
void write_at(std::span<std::byte> bytes, std::size_t offset, const T& value) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(bytes.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
}

// The header, or the fault that keeps the packet from having one of this
// version.
std::variant<MessageFault, MessageHeader> read_header(std::span<const std::byte> packet) noexcept {
  if (packet.size() < sizeof(std::uint32_t)) {
    return MessageFault::too_short;
  }
  const auto header_magic = read_at<std::uint32_t>(packet, 0);
  if (header_magic != protocol_magic) {
    return MessageFault::not_protocol;
  }
  if (packet.size() < header_size) {
    return MessageFault::too_short;
  }
  const auto header = read_at<MessageHeader>(packet, 0);
  if (header.version != protocol_version) {
    return MessageFault::wrong_version;
  }
  return header;
}

// A body of exactly sizeof(Body) bytes after the header.
template <typename Body>
std::variant<MessageFault, Body> read_body(std::span<const std::byte> packet) noexcept {
  const std::size_t size = header_size + (std::is_empty_v<Body> ? 0 : sizeof(Body));
  if (packet.size() < size) {
    return MessageFault::too_short;
  }
  if (packet.size() > size) {
    return MessageFault::too_long;
  }
  if constexpr (std::is_empty_v<Body>) {
    return Body{};
  } else {
    return read_at<Body>(packet, header_size);
  }
}

template <typename Result, typename Body>
Result as_message(std::span<const std::byte> packet) noexcept {
  return std::visit([](auto read) -> Result { return read; }, read_body<Body>(packet));
}

template <typename Body>
EncodedClientMessage encode_client(MessageType type, const Body& body,
                                   std::uint16_t version = protocol_version) noexcept {
  EncodedClientMessage message;
  write_at(message.bytes, 0, MessageHeader{protocol_magic, version, type});
  message.size = header_size;
  if constexpr (!std::is_empty_v<Body>) {
    write_at(message.bytes, header_size, body);
    message.size += sizeof(Body);
  }
  return message;
}

}  // namespace

ClientMessage parse_client_message(std::span<const std::byte> packet) noexcept {
  const auto header = read_header(packet);
  if (const auto* fault = std::get_if<MessageFault>(&header)) {
    return *fault;
  }
  switch (std::get<MessageHeader>(header).type) {
    case MessageType::hello:
      return as_message<ClientMessage, HelloMessage>(packet);
    case MessageType::request:
      return as_message<ClientMessage, RequestMessage>(packet);
    case MessageType::release:
      return as_message<ClientMessage, ReleaseMessage>(packet);
    case MessageType::list:
      return as_message<ClientMessage, ListMessage>(packet);
    default:
      return MessageFault::unknown_type;
  }
}

std::optional<std::uint16_t> packet_version(std::span<const std::byte> packet) noexcept {
  if (packet.size() < header_size || read_at<std::uint32_t>(packet, 0) != protocol_magic) {
    return std::nullopt;
  }
  return read_at<MessageHeader>(packet, 0).version;
}

ServiceMessage parse_service_message(std::span<const std::byte> packet) noexcept {
  const auto header = read_header(packet);
  if (const auto* fault = std::get_if<MessageFault>(&header)) {
    return *fault;
  }
  switch (std::get<MessageHeader>(header).type) {
    case MessageType::answer:
      return as_message<ServiceMessage, AnswerMessage>(packet);
    case MessageType::listing: {
      if (packet.size() < listing_size(0)) {
        return MessageFault::too_short;
      }
      const auto counts = read_at<ListingMessage>(packet, header_size);
      if (counts.entry_count > max_listing_entries || counts.entry_count > counts.total) {
        return MessageFault::too_long;
      }
      const std::size_t size = listing_size(counts.entry_count);
      if (packet.size() != size) {
        return packet.size() < size ? MessageFault::too_short : MessageFault::too_long;
      }
      return ListingView{counts, packet.subspan(listing_size(0))};
    }
    default:
      return MessageFault::unknown_type;
  }
}

ListingEntry listing_entry(const ListingView& listing, std::size_t index) noexcept {
  return read_at<ListingEntry>(listing.entries, index * sizeof(ListingEntry));
}

EncodedClientMessage encode_hello(std::uint16_t version) noexcept {
  return encode_client(MessageType::hello, HelloMessage{}, version);
}

EncodedClientMessage encode_request(const RequestMessage& request) noexcept {
  return encode_client(MessageType::request, request);
}

EncodedClientMessage encode_release(const ReleaseMessage& release) noexcept {
  return encode_client(MessageType::release, release);
}

EncodedClientMessage encode_list() noexcept {
  return encode_client(MessageType::list, ListMessage{});
}

std::array<std::byte, answer_size> encode_answer(std::int32_t result) noexcept {
  std::array<std::byte, answer_size> bytes{};
  write_at(std::span<std::byte>(bytes), 0,
           MessageHeader{protocol_magic, protocol_version, MessageType::answer});
  write_at(std::span<std::byte>(bytes), header_size, AnswerMessage{result});
  return bytes;
}

std::size_t encode_listing(std::uint32_t total, std::span<const ListingEntry> entries,
                           std::span<std::byte> out) noexcept {
  const std::size_t count = std::min(entries.size(), max_listing_entries);
  write_at(out, 0, MessageHeader{protocol_magic, protocol_version, MessageType::listing});
  write_at(out, header_size, ListingMessage{total, static_cast<std::uint32_t>(count)});
  for (std::size_t at = 0; at < count; ++at) {
    write_at(out, listing_size(at), entries[at]);
  }
  return listing_size(count);
}

}  // namespace vanto::service
