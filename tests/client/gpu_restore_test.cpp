// SPDX-License-Identifier: Apache-2.0
// `vanto-ctl gpu-restore` writes back the GPU value that the library captured
// at the run's first request, so it goes out only in a batch after a request
// to the GPU node whose capture took a number; otherwise it would write back
// what the node holds now and report that as a restore.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture/row_name.h"
#include "program_run.h"
#include "vanto_ctl_harness.h"
#include "vanto_support/node_table.h"

namespace vanto::testing {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

const std::string unsent_restore =
    "restore GPU: not sent: no request of this run went to the GPU before it, so the library "
    "would capture what the node holds now and write that back; raise and restore in one run: "
    "vanto-ctl batch \"gpu-boost 90\" gpu-restore\n";

// A restore after a run's first GPU request whose capture failed: a capture
// retried now would take what this run wrote there.
std::string uncaptured(const std::string& reason) {
  return "\nrestore GPU: not sent: nothing captured to restore (" + reason +
         "), so the library would capture what the node holds now and write that back\n";
}

// Stands for the sandbox's directory in a row's expected text.
const std::string sandbox_dir_placeholder = "SANDBOX";

std::string with_sandbox_dir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find(sandbox_dir_placeholder); at != std::string::npos;
       at = text.find(sandbox_dir_placeholder, at + dir.size())) {
    text.replace(at, sandbox_dir_placeholder.size(), dir);
  }
  return text;
}

// A GPU text that a restore of its own number would change: "90" written over
// "0090\n" leaves "9090\n".
const std::string left_raised = "0090\n";

struct RestoreRow {
  const char* name;
  std::vector<std::string> args;          // after --root SANDBOX
  std::optional<std::string> gpu_before;  // nothing: no GPU node
  std::optional<std::string> gpu_after;
  std::optional<std::string> cpu4_after = "0\n";
  int exit_status;
  std::vector<std::string> out_parts{};  // each part of standard output, in order
  // All of standard error, SANDBOX standing for the sandbox's directory; with
  // err_is_part, the part of it that vanto-ctl writes, beside the library's log.
  std::string err{};
  bool err_is_part = false;
};

class GpuRestore : public ::testing::TestWithParam<RestoreRow> {};

TEST_P(GpuRestore, GoesOutOnlyAfterARequestToTheGpu) {
  const RestoreRow& row = GetParam();
  const Sandbox sandbox;
  sandbox.put(Node::gpu_boost, row.gpu_before);

  const ProgramRun run = sandbox.ctl(row.args);

  EXPECT_EQ(run.exit_status, row.exit_status) << run.out << run.err;
  std::size_t from = 0;
  for (const std::string& part : row.out_parts) {
    const std::size_t at = run.out.find(part, from);
    EXPECT_NE(at, std::string::npos) << part << "\nin\n" << run.out;
    from = at == std::string::npos ? from : at + part.size();
  }
  if (row.out_parts.empty()) {
    EXPECT_EQ(run.out, "");
  }
  if (row.err_is_part) {
    EXPECT_NE(run.err.find(with_sandbox_dir(row.err, sandbox.dir())), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err, with_sandbox_dir(row.err, sandbox.dir()));
  }
  EXPECT_EQ(sandbox.read(Node::gpu_boost), row.gpu_after);
  EXPECT_EQ(sandbox.read(Node::cpu4), row.cpu4_after);
}

std::vector<RestoreRow> restore_rows() {
  const std::string restored =
      "restore GPU: apply_value(0xFFFFFFFF, 0, 148, false) = 2: wrote \"60\" (the value this run "
      "captured at its first request)\n";
  const std::string gpu_path = own_path(Node::gpu_boost);
  const std::string refused_raw = "send " + stale(90) + " to CPU 0, code 148: apply_value(" +
                                  stale(90) + ", 0, 148, false) = -1: refused: stale stamp\n";
  return {
      // A node left at 90 by an earlier run: a restore sent would capture 90
      // and write it back.
      {.name = "first_request",
       .args = {"gpu-restore"},
       .gpu_before = left_raised,
       .gpu_after = left_raised,
       .exit_status = 1,
       .err = unsent_restore},
      {.name = "first_request_with_no_gpu_node",
       .args = {"gpu-restore"},
       .gpu_before = std::nullopt,
       .gpu_after = std::nullopt,
       .exit_status = 1,
       .err = unsent_restore},
      {.name = "after_a_cpu_request_only",
       .args = {"batch", "cpu-boost 4 50", "gpu-restore"},
       .gpu_before = left_raised,
       .gpu_after = left_raised,
       .cpu4_after = "50",
       .exit_status = 1,
       .out_parts = {"raise CPU 4 boost to 50: apply_value("},
       .err = unsent_restore},
      {.name = "before_the_raise",
       .args = {"batch", "gpu-restore", "gpu-boost 90"},
       .gpu_before = "60\n",
       .gpu_after = "90\n",
       .exit_status = 1,
       .out_parts = {"raise GPU to 90: apply_value("},
       .err = unsent_restore},
      {.name = "show_after_the_refusal",
       .args = {"--show", "gpu-restore"},
       .gpu_before = left_raised,
       .gpu_after = left_raised,
       .exit_status = 1,
       .out_parts = {gpu_path + "\t\"0090\\n\"\n"},
       .err = unsent_restore},
      {.name = "after_the_raise",
       .args = {"batch", "gpu-boost 90", "gpu-restore"},
       .gpu_before = "60\n",
       .gpu_after = "60\n",
       .exit_status = 0,
       .out_parts = {"raise GPU to 90: apply_value(", "wrote \"90\"\n", restored}},
      // Any request to the GPU node captures its value first, a refused one too.
      {.name = "after_a_refused_raw_request_to_the_gpu",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = "60\n",
       .gpu_after = "60\n",
       .exit_status = 1,
       .out_parts = {restored},
       .err = refused_raw},
      // The raise went out and its capture failed: the restore is not sent, as
      // it would take back this run's own raise.
      {.name = "after_a_raise_over_an_empty_gpu_node",
       .args = {"batch", "gpu-boost 90", "gpu-restore"},
       .gpu_before = "",
       .gpu_after = "90",
       .exit_status = 1,
       .out_parts = {"raise GPU to 90: apply_value("},
       .err = uncaptured(sandbox_dir_placeholder + gpu_path + " was read, and it is empty"),
       .err_is_part = true},
      {.name = "after_a_raise_over_a_gpu_node_holding_no_number",
       .args = {"batch", "gpu-boost 90", "gpu-restore"},
       .gpu_before = "abc",
       .gpu_after = "90c",
       .exit_status = 1,
       .out_parts = {"raise GPU to 90: apply_value("},
       .err =
           uncaptured(sandbox_dir_placeholder + gpu_path + " holds \"abc\", which is not a number"),
       .err_is_part = true},
      {.name = "after_a_raise_over_a_gpu_node_holding_a_newline",
       .args = {"batch", "gpu-boost 90", "gpu-restore"},
       .gpu_before = "\n",
       .gpu_after = "90",
       .exit_status = 1,
       .out_parts = {"raise GPU to 90: apply_value("},
       .err =
           uncaptured(sandbox_dir_placeholder + gpu_path + R"( holds "\n", which is not a number)"),
       .err_is_part = true},
      // A later GPU request captures what the first one wrote: only the
      // first request's capture counts.
      {.name = "after_two_raises_the_first_of_which_captured_nothing",
       .args = {"batch", "gpu-boost 90", "gpu-boost 80", "gpu-restore"},
       .gpu_before = "abc",
       .gpu_after = "80c",
       .exit_status = 1,
       .out_parts = {"raise GPU to 90: apply_value(", "raise GPU to 80: apply_value("},
       .err =
           uncaptured(sandbox_dir_placeholder + gpu_path + " holds \"abc\", which is not a number"),
       .err_is_part = true},
      // Sent, and the library found nothing to capture, which it logs.
      {.name = "after_a_request_to_no_gpu_node",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = std::nullopt,
       .gpu_after = std::nullopt,
       .exit_status = 1,
       .err = uncaptured("cannot read " + sandbox_dir_placeholder + gpu_path +
                         ": No such file or directory"),
       .err_is_part = true},
      // The node was read; what it holds is no number the capture takes.
      {.name = "after_a_request_to_an_empty_gpu_node",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = "",
       .gpu_after = "",
       .exit_status = 1,
       .err = uncaptured(sandbox_dir_placeholder + gpu_path + " was read, and it is empty"),
       .err_is_part = true},
      {.name = "after_a_request_to_a_gpu_node_holding_no_number",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = "abc",
       .gpu_after = "abc",
       .exit_status = 1,
       .err =
           uncaptured(sandbox_dir_placeholder + gpu_path + " holds \"abc\", which is not a number"),
       .err_is_part = true},
      {.name = "after_a_request_to_a_gpu_node_above_int32",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = "2147483648",
       .gpu_after = "2147483648",
       .exit_status = 1,
       .err = uncaptured(sandbox_dir_placeholder + gpu_path +
                         " holds \"2147483648\", a number outside the 32-bit range"),
       .err_is_part = true},
      {.name = "after_a_request_to_a_gpu_node_whose_number_the_buffer_cuts",
       .args = {"batch", "raw " + stale(90) + " 0 148", "gpu-restore"},
       .gpu_before = std::string(145, ' ') + "12345",
       .gpu_after = std::string(145, ' ') + "12345",
       .exit_status = 1,
       .err = uncaptured(sandbox_dir_placeholder + gpu_path +
                         " holds a number cut by the 150-byte buffer: \"" + std::string(145, ' ') +
                         "1234\""),
       .err_is_part = true},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, GpuRestore, ::testing::ValuesIn(restore_rows()), RowName());

}  // namespace
}  // namespace vanto::testing
