// SPDX-License-Identifier: Apache-2.0
// The kit's settings as a device writes them, read as the generator reads
// them (the settings reader, then the kit's names and values), and the faults
// it refuses, each with a message that names the line and the setting to
// change.
#include <gtest/gtest.h>

#include <string>

#include "fixture/row_name.h"
#include "kit_error.h"
#include "kit_settings.h"
#include "settings_text.h"

namespace vanto::kit {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A device's settings, line by line (lines 2, 4, 5 and 6; more is line 7); a
// row replaces a line, empties it, or adds one.
struct SettingsLines {
  // The one line with blanks around its equals sign; they must not become part of the name or the
  // value.
  std::string user = "VANTO_KIT_CLIENT_USER = system";
  // Differs from the user, so that a parser mixing up the two settings would be caught.
  std::string group = "VANTO_KIT_CLIENT_GROUP=graphics";
  std::string cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-6 7";
  std::string gpu_node =
      "VANTO_KIT_GPU_NODE=/sys/devices/platform/soc/gpu0/mavo/mavo-3d0/devfreq/mod_percent";
  // Comes last in the text and, unlike the other fields, gets no newline added, so a row that
  // fills it ends its own line.
  std::string more{};
};

// An emptied field leaves a blank line, which the parser has to skip, so the setting is then
// simply absent. The comment line and the blank line after the user are in every text, the faulty
// ones included.
std::string text_of(const SettingsLines& lines) {
  return "# a device\n" + lines.user + "\n\n" + lines.group + "\n" + lines.cpu_policies + "\n" +
         lines.gpu_node + "\n" + lines.more;
}

TEST(KitSettings, TakesEverySettingWithBlanksAndCommentsAround) {
  const KitSettings settings = settings_of_text(text_of({}));
  EXPECT_EQ(settings.client_user, "system");
  EXPECT_EQ(settings.client_group, "graphics");
  ASSERT_EQ(settings.cpu_policies.size(), 3U);
  EXPECT_EQ(settings.cpu_policies[0].first_cpu, 0);
  EXPECT_EQ(settings.cpu_policies[0].last_cpu, 3);
  EXPECT_EQ(settings.cpu_policies[1].first_cpu, 4);
  EXPECT_EQ(settings.cpu_policies[1].last_cpu, 6);
  EXPECT_EQ(settings.cpu_policies[2].first_cpu, 7);
  EXPECT_EQ(settings.cpu_policies[2].last_cpu, 7);
  EXPECT_EQ(settings.gpu_node, "/sys/devices/platform/soc/gpu0/mavo/mavo-3d0/devfreq/mod_percent");
  EXPECT_EQ(settings.gpu_node_where, settings_path() + ":6");
}

// A CPU word as vanto-ctl takes it: hex, and all for one policy of every CPU.
TEST(KitSettings, TakesCpuPoliciesInEveryFormOfACpuWord) {
  SettingsLines lines;
  lines.cpu_policies = "VANTO_KIT_CPU_POLICIES=\t0x0-0x5  6-7 ";
  const KitSettings two = settings_of_text(text_of(lines));
  ASSERT_EQ(two.cpu_policies.size(), 2U);
  EXPECT_EQ(two.cpu_policies[0].last_cpu, 5);
  EXPECT_EQ(two.cpu_policies[1].first_cpu, 6);
  lines.cpu_policies = "VANTO_KIT_CPU_POLICIES=all";
  const KitSettings one = settings_of_text(text_of(lines));
  ASSERT_EQ(one.cpu_policies.size(), 1U);
  EXPECT_EQ(one.cpu_policies[0].first_cpu, 0);
  EXPECT_EQ(one.cpu_policies[0].last_cpu, 7);
}

struct SettingsFault {
  const char* name;
  // A row names only the field it changes and the rest keep their defaults, so the refusal can be
  // put down to that one line.
  SettingsLines lines;
  // What follows the file's path in the message.
  const char* message;
};

// Needs no set-up, since each case is only text passed to the parser.
class KitSettingsFault : public ::testing::TestWithParam<SettingsFault> {};

TEST_P(KitSettingsFault, IsRefusedNamingTheSetting) {
  const SettingsFault& row = GetParam();
  try {
    (void)settings_of_text(text_of(row.lines));
    ADD_FAILURE() << "settings taken";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()), settings_path() + row.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KitSettingsFault,
    ::testing::Values(
        SettingsFault{.name = "cpu_in_no_policy",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 5-7"},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-3 5-7\": CPU 4 is in no policy"},
        SettingsFault{.name = "last_cpu_in_no_policy",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-6"},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-3 4-6\": CPU 7 is in no policy"},
        SettingsFault{
            .name = "cpu_in_two_policies",
            .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-4 4-7"},
            .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-4 4-7\": CPU 4 is in two policies"},
        SettingsFault{.name = "range_backwards",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 6-4 7"},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-3 6-4 7\": the range 6-4 runs "
                                 "backwards"},
        SettingsFault{.name = "cpu_past_the_last",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-8"},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-3 4-8\": 4-8 is outside the "
                                 "library's CPUs, 0 to 7"},
        SettingsFault{.name = "cpu_not_a_number",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-x 7"},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"0-3 4-x 7\": \"4-x\" is not a CPU "
                                 "number or a range A-B of them"},
        SettingsFault{.name = "no_policies",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES="},
                      .message = ":5: VANTO_KIT_CPU_POLICIES=\"\": CPU 0 is in no policy"},
        SettingsFault{.name = "user_of_two_words",
                      .lines = {.user = "VANTO_KIT_CLIENT_USER=sys tem"},
                      .message = ":2: VANTO_KIT_CLIENT_USER=\"sys tem\": a user or group name is "
                                 "one word"},
        SettingsFault{
            .name = "gpu_node_through_the_class_link",
            .lines = {.gpu_node =
                          "VANTO_KIT_GPU_NODE=/sys/class/mavo/mavo-3d0/devfreq/mod_percent"},
            .message = ":6: VANTO_KIT_GPU_NODE=\"/sys/class/mavo/mavo-3d0/devfreq/"
                       "mod_percent\": the GPU node's own path is a normal path under "
                       "/sys/devices/ (no \".\", \"..\" or empty component, no blank)"},
        SettingsFault{.name = "setting_twice",
                      .lines = {.more = "VANTO_KIT_CLIENT_USER=root\n"},
                      .message = ":7: VANTO_KIT_CLIENT_USER is set again (first on line 2)"},
        SettingsFault{
            .name = "unknown_setting",
            .lines = {.more = "VANTO_KIT_GPU=/sys/devices/x\n"},
            .message = ":7: VANTO_KIT_GPU is not a setting of the kit (VANTO_KIT_CLIENT_USER, "
                       "VANTO_KIT_CLIENT_GROUP, VANTO_KIT_CPU_POLICIES, VANTO_KIT_GPU_NODE)"},
        SettingsFault{.name = "line_without_a_value",
                      .lines = {.more = "VANTO_KIT_GPU_NODE\n"},
                      .message = ":7: not a setting (NAME=VALUE, a # comment or a blank line)"},
        SettingsFault{.name = "setting_missing",
                      .lines = {.gpu_node = ""},
                      .message = ": does not set VANTO_KIT_GPU_NODE"}),
    vanto::testing::RowName());

// The GPU node's own path as genfscon lines and init's chown take it: any
// path but a normal one under /sys/devices/ would label or give away nothing,
// or another file.
struct GpuNodeRow {
  const char* name;
  const char* path;
};

class KitGpuNodePath : public ::testing::TestWithParam<GpuNodeRow> {};

TEST_P(KitGpuNodePath, IsRefusedUnlessNormalUnderSysDevices) {
  const std::string path = GetParam().path;
  try {
    (void)settings_of_text(text_of({.gpu_node = "VANTO_KIT_GPU_NODE=" + path}));
    ADD_FAILURE() << "settings taken";
  } catch (const SettingsError& error) {
    EXPECT_EQ(std::string(error.what()),
              settings_path() + ":6: VANTO_KIT_GPU_NODE=\"" + path +
                  "\": the GPU node's own path is a normal path under /sys/devices/ (no \".\", "
                  "\"..\" or empty component, no blank)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KitGpuNodePath,
    ::testing::Values(
        GpuNodeRow{"up_and_out", "/sys/devices/../../etc/devfreq/mod_percent"},
        GpuNodeRow{"up_at_the_end", "/sys/devices/platform/gpu/devfreq/mod_percent/.."},
        GpuNodeRow{"a_dot", "/sys/devices/platform/./gpu/devfreq/mod_percent"},
        GpuNodeRow{"an_empty_component", "/sys/devices//platform/gpu/devfreq/mod_percent"},
        GpuNodeRow{"a_final_slash", "/sys/devices/platform/gpu/devfreq/mod_percent/"},
        GpuNodeRow{"relative", "sys/devices/platform/gpu/devfreq/mod_percent"},
        GpuNodeRow{"a_blank", "/sys/devices/platform/g pu/devfreq/mod_percent"},
        GpuNodeRow{"sys_devices_alone", "/sys/devices/"}),
    vanto::testing::RowName());

}  // namespace
}  // namespace vanto::kit
