// SPDX-License-Identifier: Apache-2.0
// The state file's text: what a service writes reads back as itself, and a
// damaged file (cut, altered, of another format) reads as no state at all.
#include "service_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/row_name.h"

namespace vanto::boostd {
namespace {

using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

ServiceState sample() {
  ServiceState state;
  GpuCapture capture;
  std::memcpy(capture.text.data(), "60\n", 3);
  capture.text.back() = '\x7f';  // every byte kept, not just a text's
  capture.value = 60;
  state.capture = capture;
  state.threads = {{64, 1234}, {167, 7}, {64, 32'767}};
  return state;
}

TEST(StateText, ReadsBackAsWritten) {
  const ServiceState state = sample();
  const std::string text = format_state(state);
  const auto parsed = parse_state(text);
  ASSERT_TRUE(parsed.has_value()) << text;
  ASSERT_TRUE(parsed->capture.has_value());
  EXPECT_EQ(parsed->capture->value, 60);
  EXPECT_EQ(parsed->capture->text, state.capture->text);
  EXPECT_EQ(parsed->threads, state.threads);

  const auto empty = parse_state(format_state(ServiceState{}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->capture.has_value());
  EXPECT_TRUE(empty->threads.empty());
}

struct DamageRow {
  const char* name;
  std::string text;
};

class DamagedState : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamagedState, IsNoState) { EXPECT_FALSE(parse_state(GetParam().text).has_value()); }

std::string written() { return format_state(sample()); }
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedState,
    ::testing::Values(
        DamageRow{"empty", ""}, DamageRow{"cut_in_a_line", written().substr(0, 40)},
        DamageRow{"no_last_newline", written().substr(0, written().size() - 1)},
        DamageRow{"another_format", replaced(written(), "state 1", "state 2")},
        DamageRow{"capture_text_short", replaced(written(), "36300a", "36300")},
        DamageRow{"capture_text_not_hex", replaced(written(), "36300a", "36300g")},
        DamageRow{"capture_value_not_a_number", replaced(written(), "capture 60", "capture x")},
        DamageRow{"capture_value_over_int32",
                  replaced(written(), "capture 60", "capture 2147483648")},
        DamageRow{"thread_id_zero", replaced(written(), "thread 64 1234", "thread 64 0")},
        DamageRow{"thread_words_missing", replaced(written(), "thread 64 1234", "thread 64")},
        DamageRow{"unknown_line", written() + "boost 38 4\n"},
        DamageRow{"two_captures", written() + written().substr(written().find("capture"))}),
    vanto::testing::RowName{});

}  // namespace
}  // namespace vanto::boostd
