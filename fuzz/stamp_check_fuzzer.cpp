// SPDX-License-Identifier: Apache-2.0
// get_tid and extract_value against the model of the stamp rule, with the
// clock (any microseconds field), key_code and the stamped value all chosen
// by the fuzzer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "harness/fuzz_check.h"
#include "harness/fuzz_clock.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/stamps.h"
#include "vanto_support/model/timing.h"
#include "zel_vanto_secure.h"

namespace {

using vanto::fuzzing::check;

namespace model = vanto::model;

// Sets the clock; returns the microseconds field the library reads.
std::int64_t set_fuzzed_clock(FuzzedDataProvider& in) {
  const auto seconds = in.ConsumeIntegral<std::int64_t>();
  std::int64_t microseconds = 0;
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
    case 1:
    case 2:
      microseconds = in.ConsumeIntegralInRange<std::int64_t>(0, 999'999);
      break;
    case 3:
      // A failed read leaves the library's zeroed time.
      vanto::fuzzing::fail_clock();
      return 0;
    case 4: {
      // Readings no real clock gives, near the second or whole multiples of
      // 2^16 ticks away from it, where the 16-bit tick count wraps.
      const auto near = in.ConsumeIntegralInRange<std::int64_t>(-2'000'000, 2'000'000);
      const auto wraps = in.ConsumeIntegralInRange<std::int64_t>(-3, 3);
      microseconds = near + model::first_microsecond(wraps * 0x10000);
      break;
    }
    default:
      microseconds = in.ConsumeIntegral<std::int64_t>();
      break;
  }
  vanto::fuzzing::set_clock(seconds, microseconds);
  return microseconds;
}

// Changes key_code, or not; `key` follows it.
void change_key(FuzzedDataProvider& in, std::uint16_t& key) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;
    case 1:
      key = in.ConsumeIntegral<std::uint16_t>();
      key_code = key;
      break;
    case 2:
      initLibrary();
      key = model::access_constant;
      break;
    default:
      create_key_code();
      key = model::access_constant;
      break;
  }
}

// Any 32-bit value, or one minted near the current tick (fresh values are
// rare among random ones), under the key or another.
std::int32_t fuzzed_value(FuzzedDataProvider& in, std::int64_t microseconds, std::uint16_t key) {
  if (in.ConsumeBool()) {
    return in.ConsumeIntegral<std::int32_t>();
  }
  // The tick count as the rule compares it: modulo 2^16, signed.
  const std::int64_t tick = model::as_signed_16(model::modulo_2_16(microseconds / model::tick_us));
  std::int64_t minted = tick - in.ConsumeIntegralInRange<std::int64_t>(-8, model::window + 8);
  if (minted < 0 && in.ConsumeBool()) {
    minted += model::period;  // the end of the previous second
  }
  const std::uint16_t under = in.ConsumeBool() ? key : in.ConsumeIntegral<std::uint16_t>();
  const std::int32_t value =
      model::mint_at_tick(static_cast<std::int32_t>(minted), in.ConsumeIntegral<std::uint16_t>());
  return model::under_key(value, under);
}

void check_one(FuzzedDataProvider& in, std::uint16_t& key) {
  change_key(in, key);
  const std::int64_t microseconds = set_fuzzed_clock(in);
  const std::int32_t value = fuzzed_value(in, microseconds, key);
  const std::int16_t payload = model::payload_of(value);

  const std::uint64_t reads = vanto::fuzzing::clock_reads();
  const std::int16_t tid = get_tid(value);
  const std::int16_t checked = extract_value(value, false);
  const std::int16_t skipped = extract_value(value, true);
  check(vanto::fuzzing::clock_reads() == reads + 3, "each validator reads the clock once");

  check(skipped == payload, "extract_value with skip_check returns the payload");
  check(checked == tid, "extract_value without skip_check is get_tid");
  check(tid == model::granted_payload(microseconds, value, key), "get_tid follows the stamp rule");
  check(key_code == key, "the validators leave key_code alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  initLibrary();
  std::uint16_t key = model::access_constant;
  while (in.remaining_bytes() > 0) {
    check_one(in, key);
  }
  return 0;
}
