// SPDX-License-Identifier: Apache-2.0
// The boost service's packet parsers against a byte-level model of the
// packets: each input is one packet, read as the service reads a client's and
// as a client reads the service's. A packet must be accepted exactly when the
// model accepts it, refused with the model's fault otherwise, its fields must
// be the model's reading of its bytes, and encoding what was parsed must give
// back the very bytes of the packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "harness/fuzz_check.h"
#include "vanto_service/protocol.h"
#include "vanto_support/model/service_packet.h"

namespace {

using vanto::fuzzing::check;

namespace model = vanto::model::packet;
namespace service = vanto::service;

using Bytes = std::span<const std::byte>;

using model::number_at;

model::Verdict verdict_of(service::MessageFault fault) {
  switch (fault) {
    case service::MessageFault::too_short:
      return model::Verdict::too_short;
    case service::MessageFault::too_long:
      return model::Verdict::too_long;
    case service::MessageFault::not_protocol:
      return model::Verdict::not_protocol;
    case service::MessageFault::wrong_version:
      return model::Verdict::wrong_version;
    case service::MessageFault::unknown_type:
      return model::Verdict::unknown_type;
  }
  vanto::fuzzing::fail("a fault outside the protocol's list");
}

bool same_bytes(Bytes packet, Bytes encoded) { return std::ranges::equal(packet, encoded); }

void check_request(Bytes packet, const service::RequestMessage& request) {
  check(request.node_code == number_at<std::int16_t>(packet, model::at::node_code),
        "a request's node code");
  check(request.cpu == number_at<std::int16_t>(packet, model::at::cpu), "a request's cpu");
  check(request.value == number_at<std::int32_t>(packet, model::at::value), "a request's value");
  check(request.duration_ms == number_at<std::uint32_t>(packet, model::at::duration),
        "a request's duration");
  check(same_bytes(packet, service::encode_request(request).packet()),
        "a request encodes to its packet");
}

void check_client_message(Bytes packet) {
  const service::ClientMessage message = service::parse_client_message(packet);
  const model::Verdict expected = model::client_verdict(packet);
  if (const auto* fault = std::get_if<service::MessageFault>(&message)) {
    check(verdict_of(*fault) == expected, "a client packet's fault");
    return;
  }
  check(expected == model::Verdict::accepted, "a client packet the model refuses is refused");
  const auto packet_type = number_at<std::uint16_t>(packet, model::at::type);
  if (const auto* request = std::get_if<service::RequestMessage>(&message)) {
    check(packet_type == model::type::request, "a request's type");
    check_request(packet, *request);
  } else if (const auto* release = std::get_if<service::ReleaseMessage>(&message)) {
    check(packet_type == model::type::release, "a release's type");
    check(release->request_id == number_at<std::int32_t>(packet, model::at::request_id),
          "a release's request id");
    check(same_bytes(packet, service::encode_release(*release).packet()),
          "a release encodes to its packet");
  } else if (std::holds_alternative<service::HelloMessage>(message)) {
    check(packet_type == model::type::hello, "a hello's type");
    check(same_bytes(packet, service::encode_hello().packet()), "a hello encodes to its packet");
  } else {
    check(packet_type == model::type::list, "a list's type");
    check(same_bytes(packet, service::encode_list().packet()), "a list encodes to its packet");
  }
}

void check_entry(Bytes entry, const service::ListingEntry& parsed) {
  check(parsed.request_id == number_at<std::int32_t>(entry, model::entry::request_id) &&
            parsed.pid == number_at<std::int32_t>(entry, model::entry::pid) &&
            parsed.uid == number_at<std::uint32_t>(entry, model::entry::uid) &&
            parsed.node_code == number_at<std::int16_t>(entry, model::entry::node_code) &&
            parsed.cpu == number_at<std::int16_t>(entry, model::entry::cpu) &&
            parsed.value == number_at<std::int32_t>(entry, model::entry::value) &&
            parsed.remaining_ms == number_at<std::uint32_t>(entry, model::entry::remaining),
        "a listing entry's fields");
}

void check_listing(Bytes packet, const service::ListingView& listing) {
  check(number_at<std::uint16_t>(packet, model::at::type) == model::type::listing,
        "a listing's type");
  const auto count = number_at<std::uint32_t>(packet, model::at::entry_count);
  check(listing.counts.total == number_at<std::uint32_t>(packet, model::at::total),
        "a listing's total");
  check(listing.counts.entry_count == count, "a listing's entry count");
  check(listing.entries.size() == count * model::entry::bytes, "a listing's entries, every byte");
  std::vector<service::ListingEntry> entries;
  for (std::size_t index = 0; index < count; ++index) {
    entries.push_back(service::listing_entry(listing, index));
    check_entry(packet.subspan(model::at::entries + index * model::entry::bytes), entries.back());
  }
  std::vector<std::byte> encoded(service::listing_size(count));
  check(service::encode_listing(listing.counts.total, entries, encoded) == packet.size(),
        "a listing encodes to its packet's size");
  check(same_bytes(packet, encoded), "a listing encodes to its packet");
}

void check_service_message(Bytes packet) {
  const service::ServiceMessage message = service::parse_service_message(packet);
  const model::Verdict expected = model::service_verdict(packet);
  if (const auto* fault = std::get_if<service::MessageFault>(&message)) {
    check(verdict_of(*fault) == expected, "a service packet's fault");
    return;
  }
  check(expected == model::Verdict::accepted, "a service packet the model refuses is refused");
  if (const auto* answer = std::get_if<service::AnswerMessage>(&message)) {
    check(number_at<std::uint16_t>(packet, model::at::type) == model::type::answer,
          "an answer's type");
    check(answer->result == number_at<std::int32_t>(packet, model::at::result),
          "an answer's result");
    check(same_bytes(packet, service::encode_answer(answer->result)),
          "an answer encodes to its packet");
    return;
  }
  check_listing(packet, std::get<service::ListingView>(message));
}

// The version is read wherever the magic and a whole header are, whatever
// the rest holds: it is what a client of another version is told.
void check_version(Bytes packet) {
  const std::optional<std::uint16_t> version = service::packet_version(packet);
  const bool readable = model::header_verdict(packet) == model::Verdict::accepted ||
                        model::header_verdict(packet) == model::Verdict::wrong_version;
  check(version.has_value() == readable, "a packet's version is there exactly with its header");
  if (version) {
    check(*version == number_at<std::uint16_t>(packet, model::at::version), "a packet's version");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes packet = std::as_bytes(std::span(data, size));
  check_client_message(packet);
  check_service_message(packet);
  check_version(packet);
  return 0;
}
