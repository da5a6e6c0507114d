// SPDX-License-Identifier: Apache-2.0
// vanto-ctl stamp end to end: a fresh stamp printed without the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vanto_ctl_harness.h"
#include "vanto_support/model/stamp_rule.h"
#include "vanto_support/model/stamps.h"
#include "vanto_support/model/timing.h"

namespace vanto::testing {
namespace {

TEST(Stamp, PrintsAFreshStampForThePayloadWithoutLoadingTheLibrary) {
  // The library named here does not exist, so a run that tried to load it would fail instead of
  // exiting with 0.
  const ProgramRun run = run_program(vanto_ctl, {"--library", "/nonexistent.so", "stamp", "42"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // sizeof counts the literal's terminating zero: 11, which equals ten characters of stamp plus
  // the newline.
  ASSERT_EQ(run.out.size(), sizeof "0x12345678") << run.out;
  const auto value = static_cast<std::uint32_t>(std::stoul(run.out, nullptr, 16));
  EXPECT_EQ(value & 0xFFFFU, 42U);
  EXPECT_LT(model::minted_of(static_cast<std::int32_t>(value), model::access_constant),
            model::period)
      << "the stamp is a tick count of one second";
}

}  // namespace
}  // namespace vanto::testing
