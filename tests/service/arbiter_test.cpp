// SPDX-License-Identifier: Apache-2.0
// The arbitration on a clock of the test's own: each row a sequence of steps
// (time, client, what it does, what it gets) and every write the nodes took,
// in order, as the recording writer spells them.
#include "arbiter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "recording_writer.h"
#include "zel_vanto_secure.h"

namespace vanto::boostd {
namespace {

using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// Replays scripted sequences against an Arbiter whose writes go to a RecordingWriter and whose
// time is passed in with the calls, so nothing sleeps and an end can be tested to the millisecond.
// Small builders make the steps of a SequenceRow, and the parameterized test runs them in order on
// a fresh arbiter. It keeps one result per step, so that a later release can name the step whose
// id it needs. Then the full list of writes and the number of requests left are compared. Two
// separate tests check the listing with its time left and the wrap of the ids.
enum class Op : std::uint8_t { request, release, expire, end_client, end_all, fail_writes };

// One call on the arbiter or the writer. An op reads just the fields it needs: a release takes
// client, of and result, an expiry takes at_ms alone. Rows build their steps through the functions
// below, which leave the unused fields at 0.
struct Step {
  std::int64_t at_ms = 0;
  std::uint64_t client = 1;
  Op op = Op::request;
  std::int16_t code = 0;
  std::int16_t cpu = 0;
  // The size of the boost for a cpu or gpu code, but the thread id for a thread code: 1234 asked
  // of low_latency is expected as 64:1234=1234.
  std::int32_t value = 0;
  // 0 asks for a request that lasts until it is released. A duration above the row's
  // max_duration_ms is cut to that limit.
  std::uint32_t duration_ms = 0;
  // For release: the step whose request it releases. For fail_writes: how
  // many writes fail.
  std::size_t of = 0;
  // What a request or release returns: 0 for "an id" on a request.
  std::int32_t result = 0;
};

// The expected writes spell these nodes as numbers: 38 is cpu_code, 148 gpu_code, 64 low_latency,
// 44 task_boost and 167 pipeline. After the colon comes the cpu, the thread id for the thread
// codes, or 0 for the gpu.
constexpr std::int16_t cpu_code = ZEL_VANTO_SECURE_CODE_CPU_BOOST;
constexpr std::int16_t gpu_code = ZEL_VANTO_SECURE_CODE_GPU_BOOST;
constexpr std::int16_t low_latency = ZEL_VANTO_SECURE_CODE_LOW_LATENCY_BOOST;
constexpr std::int16_t task_boost = ZEL_VANTO_SECURE_CODE_HIGH_CPU_UTIL_BOOST;
constexpr std::int16_t pipeline = ZEL_VANTO_SECURE_CODE_THREAD_PIPELINE;

// A result left at 0 expects some positive id, since the rows do not fix the ids themselves; a
// refusal is given as its negative errno.
Step ask(std::int64_t at, std::uint64_t client, std::int16_t code, std::int16_t cpu,
         std::int32_t value, std::uint32_t duration = 0, std::int32_t result = 0) {
  return Step{at, client, Op::request, code, cpu, value, duration, 0, result};
}
// of counts the row's steps from 0, whatever their op. In the first row release(2, 2, 1) has
// client 2 give up what step 1, its own ask for 30, returned.
Step release(std::int64_t at, std::uint64_t client, std::size_t of, std::int32_t result = 0) {
  return Step{at, client, Op::release, 0, 0, 0, 0, of, result};
}
Step expire(std::int64_t at) { return Step{at, 0, Op::expire}; }
Step end_client(std::int64_t at, std::uint64_t client) { return Step{at, client, Op::end_client}; }
Step end_all(std::int64_t at) { return Step{at, 0, Op::end_all}; }
// Borrows of for the number of writes to fail. Its time is 0 because this op does not read the
// clock, so it may stand between later steps.
Step fail_writes(std::size_t count) { return Step{0, 0, Op::fail_writes, 0, 0, 0, 0, count}; }

struct SequenceRow {
  const char* name;
  std::vector<Step> steps;
  // The full log in order, not a sample: an extra write fails the row just as a lost one does.
  std::vector<std::string> writes;
  // A row that leaves this out still checks that no request is left behind.
  std::size_t requests_left = 0;
  ArbiterLimits limits{.requests_per_client = 4, .max_duration_ms = 1'000};
};

class Arbitration : public ::testing::TestWithParam<SequenceRow> {};

TEST_P(Arbitration, WritesEachNodesWinningStateOnceItChanges) {
  const SequenceRow& row = GetParam();
  RecordingWriter writer;
  Arbiter arbiter(row.limits, writer);
  // Runs parallel to the row's steps: results[n] is what step n returned.
  std::vector<std::int32_t> results;
  for (std::size_t at = 0; at < row.steps.size(); ++at) {
    const Step& step = row.steps[at];
    const Millis now(step.at_ms);
    std::int32_t result = 0;
    switch (step.op) {
      case Op::request:
        // Pid 100 and uid 1000 are the same for each client, so the client number alone tells
        // owners apart. The node index is looked up from the code even for codes without a node,
        // which leaves their refusal to the arbiter.
        result = arbiter.request(now, Requester{step.client, 100, 1000},
                                 Ask{step.code, get_sysfs_node_index(step.code), step.cpu,
                                     step.value, step.duration_ms});
        if (step.result == 0) {
          EXPECT_GT(result, 0) << "step " << at;
        } else {
          EXPECT_EQ(result, step.result) << "step " << at;
        }
        break;
      case Op::release:
        // at() throws when a row names a step that has not run yet, instead of reading past the
        // results.
        result = arbiter.release(step.client, results.at(step.of));
        EXPECT_EQ(result, step.result) << "step " << at;
        break;
      case Op::expire:
        arbiter.expire(now);
        break;
      case Op::end_client:
        arbiter.end_client(step.client);
        break;
      case Op::end_all:
        arbiter.end_all();
        break;
      case Op::fail_writes:
        writer.fail_next(static_cast<int>(step.of));
        break;
    }
    // Pushed for each op, with 0 for those that return nothing. Skipping these would shift the
    // indexes that later releases use.
    results.push_back(result);
  }
  EXPECT_EQ(writer.writes(), row.writes);
  EXPECT_EQ(arbiter.size(), row.requests_left);
}

// Two rows traced. When client 1 goes with 50 and 60 on cpu 4 and 40 on cpu 5, while client 2
// holds 30 on cpu 4, the node drops straight from 60 to 30: no write of 50 comes between. When the
// end at 100 ms fails to be written, the node still holds 50, so at 200 ms a new 50 needs no
// write, 40 loses to it, and the client's end brings the single "38:4 end".
INSTANTIATE_TEST_SUITE_P(
    Sequences, Arbitration,
    ::testing::Values(
        SequenceRow{"release_of_the_smaller_keeps_the_larger",
                    {ask(0, 1, cpu_code, 4, 50), ask(1, 2, cpu_code, 4, 30), release(2, 2, 1),
                     release(3, 1, 0)},
                    {"38:4=50", "38:4 end"}},
        SequenceRow{"a_larger_value_wins_and_the_node_falls_back",
                    {ask(0, 1, cpu_code, 4, 30), ask(1, 2, cpu_code, 4, 50), release(2, 2, 1),
                     release(3, 1, 0)},
                    {"38:4=30", "38:4=50", "38:4=30", "38:4 end"}},
        SequenceRow{"equal_values_write_once",
                    {ask(0, 1, cpu_code, 4, 50), ask(0, 2, cpu_code, 4, 50), release(1, 1, 0),
                     release(2, 2, 1)},
                    {"38:4=50", "38:4 end"}},
        SequenceRow{"each_cpu_is_its_own_node",
                    {ask(0, 1, cpu_code, 4, 50), ask(0, 1, cpu_code, 5, 30), release(1, 1, 0)},
                    {"38:4=50", "38:5=30", "38:4 end"},
                    1},
        SequenceRow{"expiry_falls_back_then_resets",
                    {ask(0, 1, cpu_code, 4, 50, 100), ask(0, 2, cpu_code, 4, 30, 300), expire(99),
                     expire(100), expire(299), expire(300)},
                    {"38:4=50", "38:4=30", "38:4 end"}},
        SequenceRow{"durations_are_capped",
                    {ask(0, 1, cpu_code, 4, 50, 60'000), expire(999), expire(1'000)},
                    {"38:4=50", "38:4 end"}},
        SequenceRow{"zero_lasts_until_released",
                    {ask(0, 1, cpu_code, 5, 40), expire(100'000'000)},
                    {"38:5=40"},
                    1},
        SequenceRow{"a_client_gone_ends_all_its_requests_at_once",
                    {ask(0, 1, cpu_code, 4, 50), ask(0, 1, cpu_code, 4, 60),
                     ask(0, 1, cpu_code, 5, 40), ask(0, 2, cpu_code, 4, 30), end_client(5, 1)},
                    {"38:4=50", "38:4=60", "38:5=40", "38:4=30", "38:5 end"},
                    1},
        SequenceRow{"the_gpu_is_one_node_whatever_the_cpu",
                    {ask(0, 1, gpu_code, 3, 80), ask(0, 2, gpu_code, 7, 90), end_all(1)},
                    {"148:0=80", "148:0=90", "148:0 end"}},
        SequenceRow{
            "a_thread_is_set_once_and_released_by_its_last_request",
            {ask(0, 1, low_latency, 0, 1234), ask(0, 2, low_latency, 5, 1234),
             ask(0, 1, low_latency, 0, 99), release(1, 1, 0), release(2, 2, 1), release(3, 1, 2)},
            {"64:1234=1234", "64:99=99", "64:1234 end", "64:99 end"}},
        SequenceRow{"each_thread_node_keeps_its_own_thread_ids",
                    {ask(0, 1, task_boost, 0, 7), ask(0, 1, pipeline, 0, 7),
                     ask(0, 1, low_latency, 0, 7), end_client(1, 1)},
                    {"44:7=7", "167:7=7", "64:7=7", "44:7 end", "64:7 end", "167:7 end"}},
        SequenceRow{
            "refusals_write_nothing",
            {ask(0, 1, ZEL_VANTO_SECURE_CODE_NO_NODE, 0, 50, 0, -ENODEV),
             ask(0, 1, 99, 0, 50, 0, -ENODEV), ask(0, 1, -1, 0, 50, 0, -ENODEV),
             ask(0, 1, cpu_code, 8, 50, 0, -ERANGE), ask(0, 1, cpu_code, -1, 50, 0, -ERANGE),
             ask(0, 1, gpu_code, 8, 50, 0, -ERANGE), ask(0, 1, low_latency, 8, 1234, 0, -ERANGE),
             ask(0, 1, cpu_code, 4, 0, 0, -EINVAL), ask(0, 1, cpu_code, 4, -1, 0, -EINVAL),
             ask(0, 1, cpu_code, 4, 32'768, 0, -EINVAL), ask(0, 1, low_latency, 0, 0, 0, -EINVAL),
             ask(0, 1, pipeline, 0, 32'768, 0, -EINVAL)},
            {}},
        SequenceRow{"the_largest_values_are_taken",
                    {ask(0, 1, cpu_code, 0, 32'767), ask(0, 1, pipeline, 0, 32'767)},
                    {"38:0=32767", "167:32767=32767"},
                    2},
        SequenceRow{"only_its_own_requests_are_released_and_once",
                    {ask(0, 1, cpu_code, 4, 50), release(1, 2, 0, -ENOENT), release(1, 1, 0),
                     release(2, 1, 0, -ENOENT)},
                    {"38:4=50", "38:4 end"}},
        SequenceRow{"a_client_over_its_limit_is_busy_and_others_are_not",
                    {ask(0, 1, cpu_code, 0, 10), ask(0, 1, cpu_code, 1, 10),
                     ask(0, 1, cpu_code, 2, 10, 0, -EBUSY), ask(0, 2, cpu_code, 2, 10),
                     release(1, 1, 0), ask(1, 1, cpu_code, 3, 10)},
                    {"38:0=10", "38:1=10", "38:2=10", "38:0 end", "38:3=10"},
                    3,
                    {.requests_per_client = 2, .max_duration_ms = 1'000}},
        SequenceRow{
            "a_request_whose_write_fails_is_refused_and_not_kept",
            {fail_writes(1), ask(0, 1, cpu_code, 4, 50, 0, -EIO), ask(1, 1, cpu_code, 4, 30)},
            {"38:4=30"},
            1},
        SequenceRow{"a_failed_raise_leaves_the_node_as_it_was",
                    {ask(0, 1, cpu_code, 4, 30), fail_writes(1),
                     ask(1, 2, cpu_code, 4, 50, 0, -EIO), release(2, 1, 0)},
                    {"38:4=30", "38:4 end"}},
        SequenceRow{
            "a_failed_end_is_remembered_as_what_the_node_holds",
            {ask(0, 1, cpu_code, 4, 50, 100), fail_writes(1), expire(100),
             ask(200, 2, cpu_code, 4, 50), ask(200, 2, cpu_code, 4, 40), end_client(300, 2)},
            {"38:4=50", "38:4 end"}},
        SequenceRow{"a_failed_thread_set_is_not_released",
                    {fail_writes(1), ask(0, 1, low_latency, 0, 1234, 0, -EIO), end_all(1)},
                    {}}),
    vanto::testing::RowName{});

TEST(ArbiterListing, GivesEachRequestItsOwnerAndTimeLeft) {
  RecordingWriter writer;
  Arbiter arbiter({.requests_per_client = 4, .max_duration_ms = 1'000}, writer);
  // Ends at 1'000 + 200 = 1'200 ms, the earliest end of the three.
  const std::int32_t first =
      arbiter.request(Millis(1'000), Requester{1, 100, 1000}, Ask{cpu_code, 0, 4, 50, 200});
  const std::int32_t second =
      arbiter.request(Millis(1'010), Requester{2, 200, 0}, Ask{low_latency, 3, 0, 1234, 0});
  // 5'000 ms is cut to the limit of 1'000, so this one ends at 1'020 + 1'000 = 2'020 ms.
  const std::int32_t capped =
      arbiter.request(Millis(1'020), Requester{2, 200, 0}, Ask{gpu_code, 1, 6, 80, 5'000});
  ASSERT_GT(first, 0);
  EXPECT_GT(second, first);
  EXPECT_GT(capped, second);
  EXPECT_EQ(arbiter.next_end(), Millis(1'200));

  // At 1'050 ms the first request has 1'200 - 1'050 = 150 ms left and the capped one 2'020 - 1'050
  // = 970. The entries come in the order the requests were made, across clients.
  const auto entries = arbiter.list(Millis(1'050));
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0].request_id, first);
  EXPECT_EQ(entries[0].pid, 100);
  EXPECT_EQ(entries[0].uid, 1000U);
  EXPECT_EQ(entries[0].node_code, cpu_code);
  EXPECT_EQ(entries[0].cpu, 4);
  EXPECT_EQ(entries[0].value, 50);
  EXPECT_EQ(entries[0].remaining_ms, 150U);
  // A request without a duration has no end to count down to, so the listing gives a marker in
  // place of a time.
  EXPECT_EQ(entries[1].remaining_ms, service::until_released);
  EXPECT_EQ(entries[1].value, 1234);
  EXPECT_EQ(entries[2].remaining_ms, 970U);
  EXPECT_EQ(entries[2].cpu, 6);
  // Past its end and not yet expired, a request has no time left.
  EXPECT_EQ(arbiter.list(Millis(1'300))[0].remaining_ms, 0U);

  // A request ends at its very end time, not one millisecond later. The thread request has no end,
  // so the next one is the gpu's at 2'020.
  arbiter.expire(Millis(1'200));
  EXPECT_EQ(arbiter.next_end(), Millis(2'020));
  arbiter.end_all();
  EXPECT_FALSE(arbiter.next_end().has_value());
  // A released id is never given again while the service runs.
  const std::int32_t later =
      arbiter.request(Millis(3'000), Requester{1, 100, 1000}, Ask{cpu_code, 0, 4, 50, 0});
  EXPECT_GT(later, capped);
}

// The ids go on rising through the largest and wrap to 1, never to 0 or
// below (a client takes those for errors).
TEST(ArbiterIds, WrapToOne) {
  RecordingWriter writer;
  // The third argument is the id before the first one given: starting from INT32_MAX - 2, the
  // first request gets INT32_MAX - 1. The limit of 8 leaves room for the four requests of one
  // client.
  Arbiter arbiter({.requests_per_client = 8, .max_duration_ms = 1'000}, writer, INT32_MAX - 2);
  const Requester client{1, 100, 1000};
  // Another cpu for each call makes each request the only one on its node.
  const auto request = [&arbiter, &client](std::int16_t cpu) {
    return arbiter.request(Millis(0), client, Ask{cpu_code, 0, cpu, 10, 0});
  };
  EXPECT_EQ(request(0), INT32_MAX - 1);
  EXPECT_EQ(request(1), INT32_MAX);
  EXPECT_EQ(request(2), 1);
  EXPECT_EQ(request(3), 2);
  // Ids from both sides of the wrap still find their requests, which leaves 4 - 2 = 2.
  EXPECT_EQ(arbiter.release(client.client, INT32_MAX), 0);
  EXPECT_EQ(arbiter.release(client.client, 1), 0);
  EXPECT_EQ(arbiter.size(), 2U);
}

}  // namespace
}  // namespace vanto::boostd
