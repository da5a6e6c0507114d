// SPDX-License-Identifier: Apache-2.0
// vanto-ctl --library end to end: a library that cannot be loaded, or lacks
// names of the export list, is named and nothing is sent.
#include <gtest/gtest.h>

#include <string>

#include "vanto_ctl_harness.h"

namespace vanto::testing {
namespace {

// ---- The library ------------------------------------------------------------

TEST(Library, AMissingFileIsNamedAndNothingIsSent) {
  const Sandbox sandbox;
  const ProgramRun run =
      sandbox.ctl({"--library", "/nonexistent/libzel-vanto-secure.so", "cpu-boost", "4", "50"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(line_count(run.err), 1U) << run.err;
  EXPECT_NE(run.err.find("cannot load /nonexistent/libzel-vanto-secure.so: "), std::string::npos)
      << run.err;
  expect_nodes(sandbox, {});
}

// Every name of the export list that the stand-in lacks is named, in the
// list's order, and no other.
TEST(Library, EveryMissingNameOfTheExportListIsNamed) {
  const Sandbox sandbox;
  const ProgramRun run = sandbox.ctl({"--library", VANTO_PARTIAL_LIBRARY, "cpu-reset", "4"});
  EXPECT_EQ(run.exit_status, 1);
  std::string names;
  for (const std::string& name : split(VANTO_EXPORT_NAMES, '|')) {
    if (name != "apply_value" && name != "get_tid" && name != "key_code") {
      names += (names.empty() ? "" : ", ") + name;
    }
  }
  EXPECT_EQ(run.err, std::string("vanto-ctl: ") + VANTO_PARTIAL_LIBRARY + " lacks symbols " +
                         names +
                         ": not a zel-vanto-secure library, or one too old for this program\n");
  expect_nodes(sandbox, {});
}

}  // namespace
}  // namespace vanto::testing
