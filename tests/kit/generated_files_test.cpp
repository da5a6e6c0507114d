// SPDX-License-Identifier: Apache-2.0
// The files this build generated for the kit (VANTO_KIT_DIR): the node table
// holds every path of the library, genfs_contexts labels the own path of each
// of them, the init fragment gives away every sysfs node at both of its
// triggers, ueventd gets the GPU device's node, and the boost service's entry
// and labels agree with each other and with the nodes' owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zel_vanto_secure.h"

namespace vanto::kit {
namespace {

// A file that cannot be opened is reported and gives an empty list, so callers must cope with no
// lines.
std::vector<std::string> lines_of(const std::string& relative_path) {
  std::ifstream file(std::string(VANTO_KIT_DIR) + "/" + relative_path);
  // EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(file) << relative_path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Empty fields between two separators are kept, but one after the last separator is not: "a\t\tb"
// gives three fields and "a\tb\t" gives two.
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

// Compares whole lines, so different spacing or a trailing comment counts as a miss.
bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The rows of nodes.tsv, each a map from column name to value.
std::vector<std::map<std::string, std::string>> node_table() {
  const std::vector<std::string> lines = lines_of("nodes.tsv");
  std::vector<std::map<std::string, std::string>> rows;
  // lines.front() below needs at least one line; the unreadable file has already been reported.
  if (lines.empty()) {
    return rows;
  }
  const std::vector<std::string> columns = split(lines.front(), '\t');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = split(lines[i], '\t');
    EXPECT_EQ(fields.size(), columns.size()) << lines[i];
    std::map<std::string, std::string> row;
    // Stops at the shorter of the two lists, so a malformed row is reported without reading out of
    // bounds. A column it lacks makes at() throw in the test that asks for it.
    for (std::size_t column = 0; column < std::min(fields.size(), columns.size()); ++column) {
      row[columns[column]] = fields[column];
    }
    rows.push_back(row);
  }
  return rows;
}

// The library's twelve paths, read from its exported variables.
std::vector<std::string> library_paths() {
  // The CPU paths come first and the single paths after them. The node table is compared in this
  // order.
  std::vector<std::string> paths(std::begin(cpu_boost_path), std::end(cpu_boost_path));
  paths.insert(paths.end(), {gpu_boost_path, high_cpu_util_boost_path, low_latency_boost_path,
                             thread_pipeline_path});
  return paths;
}

// The comparison covers order, gaps and repeats. The fixed count guards against a path lost from
// the library and the table alike.
TEST(GeneratedNodeTable, HoldsEveryPathOfTheLibraryOnceInItsOrder) {
  std::vector<std::string> paths;
  for (const auto& row : node_table()) {
    paths.push_back(row.at("path"));
  }
  EXPECT_EQ(paths, library_paths());
  EXPECT_EQ(paths.size(), 12U);
}

// Each row of the table must have its line, and the count at the end rules out lines beyond those,
// repeated ones included.
TEST(GeneratedGenfsContexts, LabelTheOwnPathOfEveryLibraryPath) {
  const std::vector<std::string> lines = lines_of("sepolicy/genfs_contexts");
  std::vector<std::string> expected;
  for (const auto& row : node_table()) {
    const std::string& real_path = row.at("real_path");
    const std::string root = row.at("filesystem") == "sysfs" ? "/sys" : "/proc";
    // Must hold before the root is cut off: genfscon takes paths relative to the root of the file
    // system, so "/sys/devices/x" is written as "/devices/x".
    ASSERT_TRUE(real_path.starts_with(root + "/")) << real_path;
    const std::string line = "genfscon " + row.at("filesystem") + " " +
                             real_path.substr(root.size()) + " " + row.at("label");
    EXPECT_TRUE(has(lines, line)) << row.at("path") << " needs " << line;
    // CPUs that share a node yield the same line, which must be counted once.
    if (!has(expected, line)) {
      expected.push_back(line);
    }
  }
  const auto genfscon_lines =
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.starts_with("genfscon"); });
  EXPECT_EQ(static_cast<std::size_t>(genfscon_lines), expected.size()) << "a line for no node";
}

// The lines under each section of an init file ("on ..." or "service ...").
std::map<std::string, std::vector<std::string>> init_sections(const std::string& relative_path) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string section;
  for (const std::string& line : lines_of(relative_path)) {
    if (line.starts_with("on ") || line.starts_with("service ")) {
      section = line;
    } else if (!section.empty() && line.starts_with("    ")) {
      sections[section].push_back(line.substr(4));
    }
  }
  return sections;
}

TEST(GeneratedInitFragment, GivesEverySysfsNodeAwayAtBothTriggersAndNoProcNode) {
  const auto triggers = init_sections("init/vanto-nodes.rc");
  ASSERT_EQ(triggers.size(), 2U);
  ASSERT_TRUE(triggers.contains("on boot"));
  ASSERT_TRUE(triggers.contains("on property:sys.boot_completed=1"));
  for (auto [trigger, commands] : triggers) {
    SCOPED_TRACE(trigger);
    // The boost service's start ends the first trigger's commands alone.
    if (trigger == "on boot") {
      ASSERT_FALSE(commands.empty());
      EXPECT_EQ(commands.back(), "start vanto-boostd");
      commands.pop_back();
    }
    std::size_t expected_commands = 0;
    for (const auto& row : node_table()) {
      const std::string& real_path = row.at("real_path");
      const std::string chown = "chown " + row.at("user") + " " + row.at("group") + " " + real_path;
      const std::string chmod = "chmod " + row.at("mode") + " " + real_path;
      if (row.at("filesystem") == "sysfs") {
        EXPECT_EQ(row.at("mode_set_by"), "init");
        EXPECT_TRUE(has(commands, chown)) << chown;
        EXPECT_TRUE(has(commands, chmod)) << chmod;
        expected_commands += 2;
      } else {
        EXPECT_EQ(row.at("mode_set_by"), "kernel");
        for (const std::string& command : commands) {
          EXPECT_EQ(command.find(real_path), std::string::npos) << command;
        }
      }
    }
    // The CPUs of a policy share one node, which is given away once.
    EXPECT_LT(commands.size(), expected_commands);
    EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()).size(), commands.size());
  }
}

// Comments and blank lines are dropped and the rest must be this one line: device path, attribute,
// mode, user and group.
TEST(GeneratedUeventdLines, GiveTheGpuNodeAwayWhenItsDeviceAppears) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of("init/ueventd.vanto-nodes.rc")) {
    if (!line.empty() && !line.starts_with("#")) {
      lines.push_back(line);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"/sys/devices/platform/mavo-gpu/mavo/mavo-3d0 "
                                             "devfreq/mod_percent 0660 system system"}));
}

// The service runs as the user and group that own the nodes, with no
// capability, on the socket init creates, once the nodes are given away; its
// executable, socket and state directory carry the types of its policy.
TEST(GeneratedServiceEntry, RunsAsTheNodesOwnerOnItsSocketWithItsFilesLabelled) {
  const auto rows = node_table();
  ASSERT_FALSE(rows.empty());
  const std::string owner = rows.front().at("user") + " " + rows.front().at("group");
  const auto sections = init_sections("init/vanto-boostd.rc");
  const std::map<std::string, std::vector<std::string>> expected = {
      {"on init", {"mkdir /dev/vanto_boostd 0700 " + owner}},
      {"service vanto-boostd /vendor/bin/vanto-boostd --state-dir /dev/vanto_boostd",
       {"class hal", "disabled", "user " + rows.front().at("user"),
        "group " + rows.front().at("group"), "capabilities",
        "socket vanto_boostd seqpacket 0666 " + owner}},
  };
  EXPECT_EQ(sections, expected);

  std::vector<std::string> labels;
  for (const std::string& line : lines_of("sepolicy/file_contexts")) {
    if (!line.empty() && !line.starts_with("#")) {
      labels.push_back(line);
    }
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"/vendor/bin/vanto-boostd u:object_r:vanto_boostd_exec:s0",
                                      "/dev/socket/vanto_boostd u:object_r:vanto_boostd_socket:s0",
                                      "/dev/vanto_boostd(/.*)? u:object_r:vanto_boostd_state:s0"}));
}

}  // namespace
}  // namespace vanto::kit
