// SPDX-License-Identifier: Apache-2.0
// The capture of the GPU node's original value on first use: when it happens,
// what it stores, what it logs, and what the capturing call returns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "fixture/capture.h"
#include "fixture/node_test.h"
#include "fixture/requests.h"
#include "fixture/row_name.h"
#include "vanto_support/model/gpu_text.h"
#include "vanto_support/model/node_file.h"
#include "vanto_support/stderr_capture.h"
#include "zel_vanto_secure.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// The number after apply_value() is matched loosely, so the pattern does not depend on its value.
// In this regex grammar a dot does not match a line break, so one match cannot span two log lines.
const std::regex capture_line(
    R"(ANDR-PERF-VANTO-SECLIB E .*ANDR-PERF-VANTO-SECLIB: apply_value\(\) [0-9]+: Failed to store original gpu node value)");

// Counts the matches by walking the regex iterator to its end. A text without the message gives 0,
// which is how the rows that expect no log are checked.
std::size_t capture_lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::distance(
      std::sregex_iterator(text.begin(), text.end(), capture_line), std::sregex_iterator()));
}

// GpuText compares the library's buffer with the model's byte for byte, tail included. If the two
// sizes differed, the model would cut long texts at another place and the comparison would mean
// nothing.
static_assert(sizeof stored_val == model::stored_size);

// The text up to the first zero byte. strnlen keeps the read inside the array even if a broken
// capture left no terminator.
std::string stored_text() { return {stored_val, strnlen(stored_val, sizeof stored_val)}; }

// Looks at the bytes from the given index to the end of the buffer, which stored_text() cannot
// show because it stops at the first zero. Remains of an earlier, longer text would be found here.
bool stored_tail_is_zero(std::size_t from) {
  for (std::size_t i = from; i < sizeof stored_val; ++i) {
    if (stored_val[i] != '\0') {
      return false;
    }
  }
  return true;
}

// What the GPU path leads to. A missing path fails at opening, while a directory can be opened for
// reading but fails at the read, so the two reach the failed capture by different ways.
enum class GpuNode { text, missing, directory };

// One first call and the state it must leave. A row names only the members that matter to it: the
// node text and its expected content afterwards are set for text nodes and stay null for the other
// kinds, where the test does not touch them.
struct CaptureRow {
  const char* name;
  GpuNode kind = GpuNode::text;
  const char* gpu_text = nullptr;  // for GpuNode::text
  // Either a value with a stamp, made by fresh() or stale(), or a bare -1, which asks for a
  // restore of the GPU node or a reset of a CPU node.
  std::int32_t stamped_value;
  std::int16_t cpu_index = 0;
  std::int16_t node_code;
  // The length of the text written, or -1 when nothing was. A CPU boost of 50 gives 2, a CPU reset
  // writes "0" and gives 1, and a low-latency request for thread 1234 writes "1234 1" and gives 6.
  // The outcome of the capture is not reported here.
  std::int32_t result;
  // The opposite of is_apply_first_time after the call: the flag is lowered only by a successful
  // capture, so false means that the next accepted call tries again.
  bool captured;
  // Stays 0 in the rows without a capture, because no earlier value exists to be kept.
  std::int32_t saved;
  // The raw text left in the buffer. It can be filled although the capture failed: a long text
  // whose number is cut is stored but not accepted.
  const char* stored;
  // Not simply the opposite of captured. A refused CPU number leaves the capture pending without
  // an attempt, so there is neither a capture nor a log line.
  bool logged = false;
  const char* gpu_after = nullptr;  // node content after the call, for GpuNode::text
};

// Each row needs a library that has not captured yet, since the flag, the saved number and the
// stored text are globals that outlive a call.
class FirstCall : public NodeTest<::testing::TestWithParam<CaptureRow>> {};

// Sets up the node, makes exactly one call, then checks the return value apart from the capture
// state. Keeping the two apart matters because a request can fail after a good capture, and
// succeed after a failed one.
TEST_P(FirstCall, CapturesTheGpuNodeAndReportsTheRequestAlone) {
  const CaptureRow& row = GetParam();
  switch (row.kind) {
    case GpuNode::text:
      nodes_.put(Node::gpu_boost, row.gpu_text);
      break;
    case GpuNode::missing:
      nodes_.redirect(Node::gpu_boost, (nodes_.dir() / "no-such-node").string());
      break;
    case GpuNode::directory:
      nodes_.redirect(Node::gpu_boost, nodes_.dir().string());
      break;
  }

  // Started after the node is set up and finished before the expectations, so the captured text
  // holds only what the call itself wrote to stderr.
  StderrCapture log;
  const std::int32_t result = apply_value(row.stamped_value, row.cpu_index, row.node_code, false);
  const std::string logged = log.finish();

  EXPECT_EQ(result, row.result);
  // The flag has the opposite sense of the row's member: it is still true while a capture is
  // pending.
  EXPECT_EQ(is_apply_first_time, !row.captured);
  EXPECT_EQ(saved_val, row.saved);
  EXPECT_EQ(stored_text(), row.stored);
  // Begins right after the expected text, so it also covers the terminator. For an empty expected
  // text the whole buffer must be zero.
  EXPECT_TRUE(stored_tail_is_zero(std::strlen(row.stored)));
  EXPECT_EQ(capture_lines_in(logged), row.logged ? 1U : 0U) << logged;
  // For a row without a log line the count of 0 is not enough, as another message would pass it.
  // The whole of stderr must be empty.
  if (!row.logged) {
    EXPECT_EQ(logged, "") << "nothing but the capture failure is ever logged";
  }
  // The other two kinds have no file content to compare, and their gpu_after is null.
  if (row.kind == GpuNode::text) {
    EXPECT_EQ(nodes_.read(Node::gpu_boost), row.gpu_after);
  }
}

// Here 147 blanks and "12" fill the 149 bytes that are kept, and the next byte is the digit 3. The
// number therefore runs past the cut, and taking 12 for 123456 would be wrong. The rows hold
// c_str() pointers into these strings, so the strings must live as long as the rows; at namespace
// scope they do.
const std::string long_text = std::string(147, ' ') + "123456\n";
const std::string long_text_kept = std::string(147, ' ') + "12";
// The number ends at byte 145 and a line break follows, well before the cut, so the capture is
// good although the text is 166 bytes long.
const std::string long_tail_text = std::string(140, ' ') + "12345\n" + std::string(20, ' ');
// What fits in the buffer: 140 blanks, "12345", the line break and 3 of the 20 trailing blanks.
const std::string long_tail_kept = long_tail_text.substr(0, 149);
// A restore writes the number, not the stored text. Its five digits replace the first five blanks
// and the rest of the file stays, since the write does not shorten it; the old "12345" further on
// is still there.
const std::string long_tail_restored = "12345" + long_tail_text.substr(5);

// The test files keep old bytes behind a shorter write, which explains some expected contents.
// Raising the GPU to 90 over "500\n" puts "90" on the first two bytes and leaves "900\n" with a
// result of 2. Restoring 500 over the same text changes nothing visible, so there the result of 3
// is the sign that a write took place. In the missing-node rows for a thread or a CPU, a log line
// and a positive result occur together.
INSTANTIATE_TEST_SUITE_P(Lifecycle, FirstCall,
                         ::testing::Values(
                             // A request that writes nothing returns -1 also when its call did the
                             // capture; the capture happens all the same.
                             CaptureRow{.name = "unknown_code",
                                        .gpu_text = "42\n",
                                        .stamped_value = fresh(50),
                                        .node_code = unknown_code,
                                        .result = -1,
                                        .captured = true,
                                        .saved = 42,
                                        .stored = "42\n",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "code_23",
                                        .gpu_text = "42\n",
                                        .stamped_value = fresh(50),
                                        .node_code = code::no_node,
                                        .result = -1,
                                        .captured = true,
                                        .saved = 42,
                                        .stored = "42\n",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "stale_cpu_boost",
                                        .gpu_text = "42\n",
                                        .stamped_value = stale(50),
                                        .cpu_index = 3,
                                        .node_code = code::cpu_boost,
                                        .result = -1,
                                        .captured = true,
                                        .saved = 42,
                                        .stored = "42\n",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "payload_zero_gpu_boost",
                                        .gpu_text = "42\n",
                                        .stamped_value = fresh(0),
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = true,
                                        .saved = 42,
                                        .stored = "42\n",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "cpu_boost_writes_after_capture",
                                        .gpu_text = "42\n",
                                        .stamped_value = fresh(50),
                                        .cpu_index = 4,
                                        .node_code = code::cpu_boost,
                                        .result = 2,
                                        .captured = true,
                                        .saved = 42,
                                        .stored = "42\n",
                                        .gpu_after = "42\n"},
                             // A restore as the very first request writes back what it just read.
                             CaptureRow{.name = "gpu_restore",
                                        .gpu_text = "500\n",
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = 3,
                                        .captured = true,
                                        .saved = 500,
                                        .stored = "500\n",
                                        .gpu_after = "500\n"},
                             CaptureRow{.name = "gpu_raise_over_captured_text",
                                        .gpu_text = "500\n",
                                        .stamped_value = fresh(90),
                                        .node_code = code::gpu_boost,
                                        .result = 2,
                                        .captured = true,
                                        .saved = 500,
                                        .stored = "500\n",
                                        .gpu_after = "900\n"},
                             CaptureRow{.name = "negative_text",
                                        .gpu_text = "-7",
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = 2,
                                        .captured = true,
                                        .saved = -7,
                                        .stored = "-7",
                                        .gpu_after = "-7"},
                             // Only the first 149 bytes of a long text are kept; a number that
                             // runs on past them is no capture.
                             CaptureRow{.name = "long_text_number_cut",
                                        .gpu_text = long_text.c_str(),
                                        .stamped_value = fresh(50),
                                        .node_code = unknown_code,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = long_text_kept.c_str(),
                                        .logged = true,
                                        .gpu_after = long_text.c_str()},
                             CaptureRow{.name = "long_text_number_before_the_cut",
                                        .gpu_text = long_tail_text.c_str(),
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = 5,
                                        .captured = true,
                                        .saved = 12345,
                                        .stored = long_tail_kept.c_str(),
                                        .gpu_after = long_tail_restored.c_str()},
                             // An empty read captures nothing: logged, still pending, and a restore
                             // has nothing to write back.
                             CaptureRow{.name = "empty_node_restore",
                                        .gpu_text = "",
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true,
                                        .gpu_after = ""},
                             CaptureRow{.name = "empty_node_unknown_code",
                                        .gpu_text = "",
                                        .stamped_value = fresh(50),
                                        .node_code = unknown_code,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true,
                                        .gpu_after = ""},
                             CaptureRow{.name = "missing_node_restore",
                                        .kind = GpuNode::missing,
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true},
                             CaptureRow{.name = "missing_node_raise",
                                        .kind = GpuNode::missing,
                                        .stamped_value = fresh(90),
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true},
                             CaptureRow{.name = "directory_node_restore",
                                        .kind = GpuNode::directory,
                                        .stamped_value = -1,
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true},
                             // A failed capture does not stop a request for another node.
                             CaptureRow{.name = "missing_node_thread_request",
                                        .kind = GpuNode::missing,
                                        .stamped_value = fresh(1234),
                                        .node_code = code::low_latency_boost,
                                        .result = 6,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true},
                             CaptureRow{.name = "missing_node_cpu_reset",
                                        .kind = GpuNode::missing,
                                        .stamped_value = -1,
                                        .cpu_index = 5,
                                        .node_code = code::cpu_boost,
                                        .result = 1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .logged = true},
                             // The CPU number is checked before anything else: no capture, no log.
                             CaptureRow{.name = "cpu_index_8",
                                        .gpu_text = "42\n",
                                        .stamped_value = -1,
                                        .cpu_index = 8,
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "cpu_index_minus_1",
                                        .gpu_text = "42\n",
                                        .stamped_value = fresh(50),
                                        .cpu_index = -1,
                                        .node_code = unknown_code,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = "",
                                        .gpu_after = "42\n"},
                             CaptureRow{.name = "cpu_index_minus_1_missing_node",
                                        .kind = GpuNode::missing,
                                        .stamped_value = -1,
                                        .cpu_index = -1,
                                        .node_code = code::gpu_boost,
                                        .result = -1,
                                        .captured = false,
                                        .saved = 0,
                                        .stored = ""}),
                         RowName());

// The GPU node's text is read as atoi reads it: white space, an optional sign,
// digits, anything after. A text with no digit, with a number outside int32, or
// with a number cut by the buffer, is no capture: logged, still pending,
// saved_val kept, the text in stored_val.
struct GpuTextRow {
  const char* name;
  // A view with its own length, so that a row can carry zero bytes inside the text. It does not
  // own them: the longer texts are strings at namespace scope, which must outlive the rows.
  std::string_view text;
  std::optional<std::int32_t> number;  // none: the text is no capture
};

// Unlike FirstCall, its test makes a good capture first, so that a refused text has an earlier
// value it could damage.
class GpuText : public NodeTest<::testing::TestWithParam<GpuTextRow>> {};

// Checks one text three ways: the model must agree with the row, the library must agree with the
// row, and for an accepted text atoi must give the same number. An error in the table or in the
// model thus shows up apart from an error in the library.
TEST_P(GpuText, IsCapturedOnlyAsAnInt32Number) {
  const GpuTextRow& row = GetParam();
  // An earlier capture of 500, re-armed: a refused text must keep it.
  nodes_.put(Node::gpu_boost, "500\n");
  // A precondition, hence ASSERT: without the saved 500 the expectations for refused texts would
  // prove nothing.
  ASSERT_TRUE(capture_gpu_node(500));
  const std::string text(row.text);
  nodes_.put(Node::gpu_boost, text);
  // Raising the flag again makes the next call read the node anew. Without it the call would
  // restore the earlier 500 and never look at the row's text.
  is_apply_first_time = true;

  StderrCapture log;
  // One call does both steps, capture first and restore second, so the value written back is the
  // one just read.
  const std::int32_t result = apply_value(-1, 0, code::gpu_boost, false);
  const std::string logged = log.finish();

  // The model gives the expected buffer for the text, whether or not the text is accepted as a
  // number.
  const model::StoredText stored = model::stored_after_read(text);
  // Both views span the full buffer instead of stopping at a zero byte. That way the bytes after
  // an embedded zero are compared too, as in "7\0 99".
  EXPECT_EQ(std::string_view(stored_val, sizeof stored_val),
            std::string_view(stored.data(), stored.size()));
  EXPECT_EQ(model::captured_number(text), row.number) << "the row follows the rule";
  if (row.number) {
    EXPECT_EQ(std::atoi(stored.data()), *row.number) << "as atoi reads it";  // NOLINT(cert-err34-c)
    // The number in plain decimal form, without the blanks, plus sign or leading zeros of the
    // original: "0123xyz" is restored as "123" and " +42" as "42".
    const std::string restored = std::to_string(*row.number);
    EXPECT_FALSE(is_apply_first_time);
    EXPECT_EQ(saved_val, *row.number);
    // The length of what was written, not of what was read. For "  -7x" five bytes are read but
    // "-7" is written, so the result is 2.
    EXPECT_EQ(result, static_cast<std::int32_t>(restored.size()));
    // The expected content depends on both texts, because bytes of the old one beyond the restored
    // number remain in the file.
    EXPECT_EQ(nodes_.read(Node::gpu_boost), model::after_write(text, restored));
    EXPECT_EQ(logged, "");
  } else {
    // A refused text does replace the stored text, as compared above, but neither the saved number
    // nor the flag.
    EXPECT_TRUE(is_apply_first_time);
    EXPECT_EQ(saved_val, 500);
    // The earlier 500 is still in saved_val, yet it is not written: while a capture is pending, a
    // restore has nothing it may use.
    EXPECT_EQ(result, -1) << "nothing captured to restore";
    EXPECT_EQ(nodes_.read(Node::gpu_boost), text);
    EXPECT_EQ(capture_lines_in(logged), 1U) << logged;
  }
}

using namespace std::string_view_literals;

// Exactly 149 bytes, so the buffer does not cut it. It has to be refused for its size alone.
const std::string nines = std::string(149, '9');
// Texts that fill the 150-byte read; the capture keeps the first 149 bytes.
// A number whose digits run into the 150th byte was cut by the buffer.
const std::string cut_int32_max = std::string(140, ' ') + "2147483647999";  // 214748364 kept
// Exactly 150 bytes, the last of them the digit 5. The kept part would read as 1234, a valid
// int32, so a range check on the kept text could not detect the loss; the byte after it has to be
// looked at.
const std::string cut_12345 = std::string(145, ' ') + "12345";              // 1234 kept
// The leading zeros belong to the number's digits, so it starts at the first byte and is still
// running at the cut. The kept part would read as 4 instead of 42.
const std::string cut_42 = std::string(148, '0') + "42";                    // 4 kept
// This one is 151 bytes long. The kept part ends in 6, the 150th byte is the digit 4, and the last
// 8 lies beyond the read.
const std::string cut_int32_min = std::string(140, ' ') + "-2147483648";    // -21474836 kept
// A read of 149 bytes is the whole text, whatever its last byte.
const std::string whole_149 = std::string(146, ' ') + "123";
// The 150th byte is no digit, or the digits end before the 149th.
const std::string newline_at_cut = std::string(147, ' ') + "12\n";
// The zero is added as a char, which makes it a real byte of the string. Inside the literal it
// would end the text and leave 149 bytes, which is a different case.
const std::string zero_byte_at_cut = std::string(147, ' ') + "12" + '\0';
// The 150th byte is the digit 3, but the blank before it has already ended the number 12. A check
// of that last byte alone would refuse this text wrongly.
const std::string digit_after_blank_at_cut = std::string(146, ' ') + "12 3";
// 203 bytes, more than one read takes in. Length by itself is no reason to refuse: the number ends
// at the second byte.
const std::string long_tail = "60\n" + std::string(200, 'x');

// Some rows aim at one particular mistake. 4294967373 is 2^32 + 77, so a conversion that drops the
// high bits would accept it as 77. The zeros before 2147483647 show that the value counts, not the
// number of digits. "0x1F" gives 0 because reading stops at the x. "\xA0" and "42" are separate
// literals because a hex escape would otherwise take in the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, GpuText,
    ::testing::Values(
        GpuTextRow{"newline_after", "60\n", 60}, GpuTextRow{"blanks_sign_tail", "  -7x", -7},
        GpuTextRow{"leading_zeros_tail", "0123xyz", 123},
        GpuTextRow{"every_space", "\t\n\v\f\r +42", 42}, GpuTextRow{"plus_zero", "+0", 0},
        GpuTextRow{"minus_zero", "-0\n", 0}, GpuTextRow{"hex_reads_as_zero", "0x1F", 0},
        GpuTextRow{"second_number_ignored", "12 34\n", 12},
        GpuTextRow{"zero_byte_ends_text", "7\0 99"sv, 7},
        GpuTextRow{"int32_max", "2147483647\n", INT32_MAX},
        GpuTextRow{"int32_min", "-2147483648\n", INT32_MIN},
        GpuTextRow{"many_zeros_then_max", "000000000000000000002147483647", INT32_MAX},
        GpuTextRow{"whole_149_bytes_ending_in_a_digit", whole_149, 123},
        GpuTextRow{"newline_at_the_cut", newline_at_cut, 12},
        GpuTextRow{"zero_byte_at_the_cut", zero_byte_at_cut, 12},
        GpuTextRow{"digits_end_before_the_cut", digit_after_blank_at_cut, 12},
        GpuTextRow{"long_tail_after_the_number", long_tail, 60},
        // No digit.
        GpuTextRow{"newline_only", "\n", {}}, GpuTextRow{"letters", "abc\n", {}},
        GpuTextRow{"sign_only", "-\n", {}}, GpuTextRow{"two_signs", "+-5", {}},
        GpuTextRow{"blank_after_sign", "- 5", {}},
        GpuTextRow{"zero_bytes", std::string_view("\0\0\0\0\0\0\0\0", 8), {}},
        GpuTextRow{"no_break_space",
                   "\xA0"
                   "42",
                   {}},
        // Outside int32.
        GpuTextRow{"int32_max_plus_1", "2147483648\n", {}},
        GpuTextRow{"int32_min_minus_1", "-2147483649", {}},
        GpuTextRow{"far_below", "-99999999999", {}}, GpuTextRow{"wraps_to_77", "4294967373\n", {}},
        GpuTextRow{"149_nines", nines, {}},
        // Cut by the buffer: the number is not known.
        GpuTextRow{"cut_145_blanks_12345", cut_12345, {}},
        GpuTextRow{"cut_148_zeros_42", cut_42, {}},
        GpuTextRow{"cut_140_blanks_int32_min", cut_int32_min, {}},
        GpuTextRow{"cut_int32_max_and_more_digits", cut_int32_max, {}}),
    RowName());

// For sequences of several calls, where the state left by one call is what the next one is tested
// on.
class Capture : public NodeTest<::testing::Test> {};

// Follows the flag through its whole life: pending over three failed attempts, lowered by the
// first good read, and then final.
TEST_F(Capture, RetriesWhilePendingAndLogsEachFailedAttempt) {
  // Kept before the redirect, which replaces the path; the test needs it to bring the node back.
  const std::string real_gpu = nodes_.path(Node::gpu_boost);
  nodes_.redirect(Node::gpu_boost, (nodes_.dir() / "appears-later").string());

  StderrCapture log;
  // The three calls end differently, but each tries the capture first and logs its failure. The
  // CPU reset still writes "0" and returns 1, while the GPU restore finds nothing to write back.
  EXPECT_EQ(apply_value(fresh(50), 0, unknown_code, false), -1);
  EXPECT_EQ(apply_value(-1, 1, code::cpu_boost, false), 1);
  EXPECT_EQ(apply_value(-1, 2, code::gpu_boost, false), -1);
  EXPECT_EQ(capture_lines_in(log.finish()), 3U);
  EXPECT_TRUE(is_apply_first_time);

  nodes_.put(Node::gpu_boost, "61\n");
  nodes_.redirect(Node::gpu_boost, real_gpu);
  // Runs from the successful capture to the end of the test, so a message from any of the later
  // calls would be seen.
  StderrCapture quiet;
  // The call that makes the capture also serves the restore: it reads 61 and writes "61", hence 2.
  EXPECT_EQ(apply_value(-1, 2, code::gpu_boost, false), 2);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, 61);
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "61\n");

  // Done is final: later calls neither read the node again nor log.
  nodes_.put(Node::gpu_boost, "99\n");
  // With the path leading nowhere, another attempt to read would fail and leave a log line, so the
  // silence checked below shows that none was made.
  nodes_.redirect(Node::gpu_boost, (nodes_.dir() / "gone").string());
  EXPECT_EQ(apply_value(fresh(50), 0, unknown_code, false), -1);
  EXPECT_EQ(saved_val, 61);
  EXPECT_EQ(stored_text(), "61\n");
  EXPECT_EQ(quiet.finish(), "");
}

// The first call captures and the second has nothing left to capture, yet both return -1. A caller
// cannot tell from that value whether the capture took place.
TEST_F(Capture, UnknownCodeReturnsMinusOneBeforeAndAfterTheCapture) {
  nodes_.put(Node::gpu_boost, "42\n");
  EXPECT_EQ(apply_value(fresh(50), 0, 149, false), -1);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(apply_value(fresh(50), 0, 149, false), -1);
}

// The second text is shorter on purpose. If "-7" were only laid over "500\n", the buffer would
// hold "-70\n" and the number would come out as -70.
TEST_F(Capture, ReArmedCaptureReplacesTheWholeEarlierText) {
  nodes_.put(Node::gpu_boost, "500\n");
  ASSERT_TRUE(capture_gpu_node(500));

  nodes_.put(Node::gpu_boost, "-7");
  is_apply_first_time = true;
  // This code has no node, so the call does the capture and nothing else, and its result of -1 is
  // expected.
  ASSERT_EQ(apply_value(-1, 0, code::no_node, false), -1);
  EXPECT_FALSE(is_apply_first_time);
  EXPECT_EQ(saved_val, -7) << "the tail of the earlier \"500\" must not survive";
  EXPECT_EQ(stored_text(), "-7");
  // Index 2 is the first byte after "-7", where the last 0 of the earlier text stood.
  EXPECT_TRUE(stored_tail_is_zero(2));

  // With the node cleared, the "-7" read afterwards can only come from the restore, which takes
  // the value held in memory.
  nodes_.clear_all();
  EXPECT_EQ(apply_value(-1, 0, code::gpu_boost, false), 2);
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "-7");
}

// The earlier number survives a failed attempt but cannot be used during it: saved_val is still
// 500, the restore returns -1 and the node stays empty. The raised flag, not the number, decides
// whether a restore is possible.
TEST_F(Capture, ReArmedCaptureThatReadsNothingKeepsTheEarlierValue) {
  nodes_.put(Node::gpu_boost, "500\n");
  ASSERT_TRUE(capture_gpu_node(500));

  nodes_.put(Node::gpu_boost, "");
  is_apply_first_time = true;
  StderrCapture log;
  EXPECT_EQ(apply_value(-1, 0, code::gpu_boost, false), -1) << "nothing captured to restore";
  EXPECT_EQ(capture_lines_in(log.finish()), 1U);
  EXPECT_TRUE(is_apply_first_time);
  EXPECT_EQ(saved_val, 500);
  EXPECT_EQ(nodes_.read(Node::gpu_boost), "");
}

}  // namespace
}  // namespace vanto::testing
