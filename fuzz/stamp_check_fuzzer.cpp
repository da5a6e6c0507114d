// SPDX-License-Identifier: Apache-2.0
// get_tid and extract_value against a plain model of the stamp rule, with the
// clock, key_code and the stamped value all chosen by the fuzzer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "support/fuzz_check.h"
#include "support/fuzz_clock.h"
#include "zel_vanto_secure.h"
#include "zel_vanto_secure_config.h"

namespace {

using vanto::fuzzing::check;

// ---- The model ------------------------------------------------------------

constexpr std::int64_t tick_us = VANTO_STAMP_TICK_US;
constexpr std::int64_t period = VANTO_STAMP_PERIOD;
constexpr std::int64_t wrap_high = VANTO_STAMP_WRAP_HIGH;
constexpr std::int64_t wrap_low = VANTO_STAMP_WRAP_LOW;
constexpr std::int64_t window = VANTO_STAMP_WINDOW;

// A stamp is fresh when its tick count, the upper half XOR the key, is at most
// window - 1 ticks older than the current tick of this second, or of the last
// ticks of the previous second while this one has just begun. Ages count
// modulo 2^16; a count of 0x8000 or more is negative for the carry test.
bool model_fresh(std::int64_t tick, std::uint32_t value, std::uint32_t key) {
  const std::int64_t minted = ((value >> 16U) & 0xFFFFU) ^ key;
  const std::int64_t minted_signed = minted >= 0x8000 ? minted - 0x10000 : minted;
  std::int64_t now = tick;
  if (now < wrap_low && minted_signed > wrap_high) {
    now += period;
  }
  const std::int64_t age = (((now - minted) % 0x10000) + 0x10000) % 0x10000;
  return age < window;
}

std::int64_t model_payload(std::uint32_t value) {
  const std::int64_t low = value & 0xFFFFU;
  return low >= 0x8000 ? low - 0x10000 : low;
}

// ---- One check ------------------------------------------------------------

struct Model {
  std::uint32_t key = VANTO_ACCESS_CONSTANT;
};

// Sets the clock; returns the current tick, or -1 when the microseconds lie
// outside one second (only robustness is checked then).
std::int64_t set_fuzzed_clock(FuzzedDataProvider& in) {
  const auto seconds = in.ConsumeIntegral<std::int64_t>();
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1: {
      const auto microseconds = in.ConsumeIntegralInRange<std::int64_t>(0, 999'999);
      vanto::fuzzing::set_clock(seconds, microseconds);
      return microseconds / tick_us;
    }
    case 2:
      // A failed read leaves the library's zeroed time: tick 0.
      vanto::fuzzing::fail_clock();
      return 0;
    default: {
      const auto microseconds = in.ConsumeIntegral<std::int64_t>();
      vanto::fuzzing::set_clock(seconds, microseconds);
      return microseconds >= 0 && microseconds < 1'000'000 ? microseconds / tick_us : -1;
    }
  }
}

void change_key(FuzzedDataProvider& in, Model& model) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;
    case 1:
      model.key = in.ConsumeIntegral<std::uint16_t>();
      key_code = static_cast<std::uint16_t>(model.key);
      break;
    case 2:
      initLibrary();
      model.key = VANTO_ACCESS_CONSTANT;
      break;
    default:
      create_key_code();
      model.key = VANTO_ACCESS_CONSTANT;
      break;
  }
}

// Any 32-bit value, or one minted near the current tick (fresh values are
// rare among random ones).
std::uint32_t fuzzed_value(FuzzedDataProvider& in, std::int64_t tick, const Model& model) {
  if (tick < 0 || in.ConsumeBool()) {
    return in.ConsumeIntegral<std::uint32_t>();
  }
  std::int64_t minted = tick - in.ConsumeIntegralInRange<std::int64_t>(-8, window + 8);
  if (minted < 0 && in.ConsumeBool()) {
    minted += period;  // the end of the previous second
  }
  const std::uint32_t key = in.ConsumeBool() ? model.key : in.ConsumeIntegral<std::uint16_t>();
  const auto stamp = (static_cast<std::uint32_t>(minted) ^ key) & 0xFFFFU;
  return (stamp << 16U) | in.ConsumeIntegral<std::uint16_t>();
}

void check_one(FuzzedDataProvider& in, Model& model) {
  change_key(in, model);
  const std::int64_t tick = set_fuzzed_clock(in);
  const std::uint32_t value = fuzzed_value(in, tick, model);
  const auto stamped_value = static_cast<std::int32_t>(value);
  const std::int64_t payload = model_payload(value);

  const std::uint64_t reads = vanto::fuzzing::clock_reads();
  const std::int64_t tid = get_tid(stamped_value);
  const std::int64_t checked = extract_value(stamped_value, false);
  const std::int64_t skipped = extract_value(stamped_value, true);
  check(vanto::fuzzing::clock_reads() == reads + 3, "each validator reads the clock once");

  check(skipped == payload, "extract_value with skip_check returns the payload");
  check(checked == tid, "extract_value without skip_check is get_tid");
  if (tick < 0) {
    check(tid == 0 || tid == payload, "get_tid returns the payload or 0");
    return;
  }
  const std::int64_t expected = model_fresh(tick, value, model.key) ? payload : 0;
  check(tid == expected, "get_tid follows the stamp rule");
  check(key_code == model.key, "the validators leave key_code alone");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  initLibrary();
  Model model;
  while (in.remaining_bytes() > 0) {
    check_one(in, model);
  }
  return 0;
}
