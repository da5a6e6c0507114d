// SPDX-License-Identifier: Apache-2.0
// The service's messages from the bytes up: each packet a client might send,
// and what the parser makes of it (a message, or the fault that ends the
// connection); and the service's answers and listings as a client reads them.
#include "vanto_service/protocol.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "fixture/row_name.h"

namespace vanto::service {
namespace {

using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A packet spelt field by field, in the machine's byte order.
class Bytes {
 public:
  // Appends the value's own bytes, so the argument's type sets the field's width: std::int32_t{0}
  // adds four bytes and 'x' adds one. Rows therefore spell the type out wherever the length
  // matters.
  template <typename T>
  Bytes& put(T value) {
    const std::size_t at = bytes_.size();
    // Grows the vector before taking the address, because growth may move the storage. The copy is
    // by memcpy since the offset need not be aligned for T.
    bytes_.resize(at + sizeof(T));
    std::memcpy(&bytes_[at], &value, sizeof(T));
    return *this;
  }
  // Four bytes of magic, two of version and two of type: 8 bytes, with the version at offset 4 and
  // the type at offset 6. The defaults make a good header, so a row overrides just the field it
  // wants wrong.
  Bytes& header(std::uint16_t type, std::uint16_t version = protocol_version,
                std::uint32_t magic = protocol_magic) {
    return put(magic).put(version).put(type);
  }
  // Keeps the first size bytes; a size beyond the current length would pad with zeros instead.
  Bytes& cut(std::size_t size) {
    bytes_.resize(size);
    return *this;
  }
  // The span points into bytes_, so it is valid only until the next put() or cut(), or the end of
  // this object.
  [[nodiscard]] std::span<const std::byte> packet() const { return bytes_; }

 private:
  std::vector<std::byte> bytes_;
};

// A whole request is 20 bytes: the 8-byte header, then 2 + 2 + 4 + 4. The rows that cut it or add
// to it count from there.
Bytes request_packet(std::int16_t code, std::int16_t cpu, std::int32_t value,
                     std::uint32_t duration) {
  return Bytes().header(2).put(code).put(cpu).put(value).put(duration);
}

// What a row expects: a fault, or a message of one type with its fields.
struct ClientPacketRow {
  const char* name;
  Bytes packet;
  // A variant, so a row can name either a bare MessageFault or a message with its fields.
  ClientMessage expected;
};

class ClientPacket : public ::testing::TestWithParam<ClientPacketRow> {};

TEST_P(ClientPacket, ParsesToItsMessageOrFault) {
  const ClientPacketRow& row = GetParam();
  const ClientMessage parsed = parse_client_message(row.packet.packet());
  // Must be an ASSERT: once both variants hold the same alternative, the std::get calls below
  // cannot throw.
  ASSERT_EQ(parsed.index(), row.expected.index());
  // Hello and list carry no fields, so for them the index check above is the whole test and no
  // branch runs.
  if (const auto* fault = std::get_if<MessageFault>(&row.expected)) {
    // Cast to int so that a mismatch prints as two numbers.
    EXPECT_EQ(static_cast<int>(std::get<MessageFault>(parsed)), static_cast<int>(*fault));
  } else if (const auto* request = std::get_if<RequestMessage>(&row.expected)) {
    const auto& got = std::get<RequestMessage>(parsed);
    EXPECT_EQ(got.node_code, request->node_code);
    EXPECT_EQ(got.cpu, request->cpu);
    EXPECT_EQ(got.value, request->value);
    EXPECT_EQ(got.duration_ms, request->duration_ms);
  } else if (const auto* release = std::get_if<ReleaseMessage>(&row.expected)) {
    EXPECT_EQ(std::get<ReleaseMessage>(parsed).request_id, release->request_id);
  }
}

constexpr auto too_short = MessageFault::too_short;
constexpr auto too_long = MessageFault::too_long;

// The length rows sit at the edges: 7 bytes is one short of a header, 19 and 21 are one off a
// request, and a release of 12 bytes is tried at 10 and 16. version_zero_request is also too short
// for a request, yet expects wrong_version, so the version must be judged before the body's
// length. request_fields_passed_as_sent pins that the parser does no range checks: cpu 99 and
// value -1 come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Packets, ClientPacket,
    ::testing::Values(
        ClientPacketRow{"hello", Bytes().header(1), HelloMessage{}},
        ClientPacketRow{"list", Bytes().header(4), ListMessage{}},
        ClientPacketRow{"request", request_packet(38, 4, 50, 200), RequestMessage{38, 4, 50, 200}},
        ClientPacketRow{"request_fields_passed_as_sent", request_packet(-7, 99, -1, UINT32_MAX),
                        RequestMessage{-7, 99, -1, UINT32_MAX}},
        ClientPacketRow{"release", Bytes().header(3).put(std::int32_t{12}), ReleaseMessage{12}},
        ClientPacketRow{"empty", Bytes(), too_short},
        ClientPacketRow{"magic_cut", Bytes().header(1).cut(3), too_short},
        ClientPacketRow{"header_cut", Bytes().header(1).cut(7), too_short},
        ClientPacketRow{"wrong_magic", Bytes().header(1, protocol_version, 0x42544e57U),
                        MessageFault::not_protocol},
        ClientPacketRow{"magic_in_other_byte_order",
                        Bytes().header(1, protocol_version, 0x564e5442U),
                        MessageFault::not_protocol},
        ClientPacketRow{"other_version", Bytes().header(1, protocol_version + 1),
                        MessageFault::wrong_version},
        ClientPacketRow{"version_zero_request", Bytes().header(2, 0).put(std::int32_t{0}),
                        MessageFault::wrong_version},
        ClientPacketRow{"request_cut", request_packet(38, 4, 50, 200).cut(19), too_short},
        ClientPacketRow{"request_header_only", Bytes().header(2), too_short},
        ClientPacketRow{"request_one_byte_more", request_packet(38, 4, 50, 200).put('x'), too_long},
        ClientPacketRow{"hello_with_a_body", Bytes().header(1).put(std::int32_t{0}), too_long},
        ClientPacketRow{"list_with_a_byte", Bytes().header(4).put('x'), too_long},
        ClientPacketRow{"release_cut", Bytes().header(3).put(std::int16_t{1}), too_short},
        ClientPacketRow{"release_long", Bytes().header(3).put(std::int64_t{1}), too_long},
        ClientPacketRow{"longer_than_any_receive",
                        request_packet(38, 4, 50, 200).put(std::int64_t{0}), too_long},
        ClientPacketRow{"type_zero", Bytes().header(0), MessageFault::unknown_type},
        ClientPacketRow{"answer_from_a_client", Bytes().header(0x81).put(std::int32_t{0}),
                        MessageFault::unknown_type},
        ClientPacketRow{"unknown_type", Bytes().header(5), MessageFault::unknown_type}),
    vanto::testing::RowName{});

// Here the packets come from the library's own encoders instead of Bytes, so encoder and parser
// are checked against each other.
TEST(ClientEncoding, EveryEncodedMessageParsesBackToItself) {
  const RequestMessage request{148, 0, 32767, 30000};
  const auto parsed_request = parse_client_message(encode_request(request).packet());
  ASSERT_TRUE(std::holds_alternative<RequestMessage>(parsed_request));
  EXPECT_EQ(std::get<RequestMessage>(parsed_request).value, 32767);
  EXPECT_EQ(std::get<RequestMessage>(parsed_request).duration_ms, 30000U);
  // A request is the longest message a client sends, so its encoded size must equal the limit
  // exactly.
  EXPECT_EQ(encode_request(request).size, max_client_message_size);

  const auto parsed_release = parse_client_message(encode_release(ReleaseMessage{9}).packet());
  ASSERT_TRUE(std::holds_alternative<ReleaseMessage>(parsed_release));
  EXPECT_EQ(std::get<ReleaseMessage>(parsed_release).request_id, 9);
  EXPECT_TRUE(std::holds_alternative<HelloMessage>(parse_client_message(encode_hello().packet())));
  EXPECT_TRUE(std::holds_alternative<ListMessage>(parse_client_message(encode_list().packet())));
  // An encoder can be told to write another version, which the parser then refuses.
  const auto other = parse_client_message(encode_hello(protocol_version + 1).packet());
  ASSERT_TRUE(std::holds_alternative<MessageFault>(other));
  EXPECT_EQ(std::get<MessageFault>(other), MessageFault::wrong_version);
  // packet_version reads the version from a packet whether or not this side speaks it: here 7
  // comes back as 7.
  EXPECT_EQ(packet_version(encode_hello(7).packet()), 7);
}

TEST(ServiceEncoding, AnswersAndListingsReadBackAsSent) {
  // A refusal travels as a negative errno, so the sign has to survive the trip.
  const auto answer = encode_answer(-EBUSY);
  const ServiceMessage parsed = parse_service_message(answer);
  ASSERT_TRUE(std::holds_alternative<AnswerMessage>(parsed));
  EXPECT_EQ(std::get<AnswerMessage>(parsed).result, -EBUSY);

  const std::vector<ListingEntry> entries{{1, 100, 1000, 38, 4, 50, 200},
                                          {7, 101, 0, 64, 0, 1234, until_released}};
  // The caller sizes the buffer for the entries, and encode_listing returns the bytes it wrote,
  // which must fill it exactly.
  std::vector<std::byte> out(listing_size(entries.size()));
  ASSERT_EQ(encode_listing(5, entries, out), out.size());
  const ServiceMessage listing = parse_service_message(out);
  ASSERT_TRUE(std::holds_alternative<ListingView>(listing));
  const auto& view = std::get<ListingView>(listing);
  // The total is passed separately from the entries, so a listing may report 5 requests and carry
  // only 2 of them.
  EXPECT_EQ(view.counts.total, 5U);
  // Entries 0 and 1 are read next, so a wrong count has to stop the test here.
  ASSERT_EQ(view.counts.entry_count, 2U);
  EXPECT_EQ(listing_entry(view, 1).request_id, 7);
  EXPECT_EQ(listing_entry(view, 1).value, 1234);
  EXPECT_EQ(listing_entry(view, 1).remaining_ms, until_released);
  EXPECT_EQ(listing_entry(view, 0).uid, 1000U);

  // A listing whose counts promise more entries than it holds, or fewer.
  out.pop_back();
  // One byte short of the size its counts call for.
  ASSERT_TRUE(std::holds_alternative<MessageFault>(parse_service_message(out)));
  EXPECT_EQ(std::get<MessageFault>(parse_service_message(out)), MessageFault::too_short);
  // The vector is one byte short after pop_back(), so this adds two zero bytes and leaves it one
  // byte too long, with the counts unchanged.
  out.resize(listing_size(entries.size()) + 1);
  EXPECT_EQ(std::get<MessageFault>(parse_service_message(out)), MessageFault::too_long);
  // An answer of another version, as a service of another version sends.
  auto other = answer;
  // Offset 4 is the first byte of the version, just after the four-byte magic. It is the low byte
  // on a little-endian machine, so the version read back is one higher.
  other[4] = static_cast<std::byte>(protocol_version + 1);
  EXPECT_EQ(std::get<MessageFault>(parse_service_message(other)), MessageFault::wrong_version);
  // A client's message is no answer.
  EXPECT_EQ(std::get<MessageFault>(parse_service_message(encode_hello().packet())),
            MessageFault::unknown_type);
}

}  // namespace
}  // namespace vanto::service
