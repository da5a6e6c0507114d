// SPDX-License-Identifier: Apache-2.0
// g against its formula in 64-bit arithmetic wherever that does not overflow,
// and against the bit field it describes; elsewhere only that it runs without
// undefined behaviour (the build traps on any).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "harness/fuzz_check.h"
#include "vanto_support/model/bit_field.h"
#include "zel_vanto_secure.h"

namespace {

using vanto::fuzzing::check;

namespace model = vanto::model;

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// Shifts near the interesting range come up far more often than random ones.
std::int32_t fuzzed_shift(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::int32_t>(-1, 32);
    case 1:
      return in.ConsumeIntegralInRange<std::int32_t>(-70, 70);
    case 2:
      return int32_min + in.ConsumeIntegralInRange<std::int32_t>(0, 64);
    default:
      return in.ConsumeIntegral<std::int32_t>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  while (in.remaining_bytes() > 0) {
    const auto value = in.ConsumeIntegral<std::int32_t>();
    const std::int32_t shift = fuzzed_shift(in);
    const std::int32_t result = g(value, shift);
    check(g(value, shift) == result, "g depends on its arguments alone");
    const std::optional<std::int32_t> expected = model::g_by_formula(value, shift);
    if (expected) {
      check(result == *expected, "g follows its formula");
    }
    const std::optional<std::int32_t> field = model::bit_field(value, shift);
    if (field) {
      check(expected == field, "the formula is the bit field for shifts up to top");
    }
  }
  return 0;
}
