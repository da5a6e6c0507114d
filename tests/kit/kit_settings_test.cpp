// SPDX-License-Identifier: Apache-2.0
// The kit's settings as a device writes them, and the faults the generator
// refuses, each with a message that names the setting to change.
#include <gtest/gtest.h>

#include <string>

#include "fixture/row_name.h"
#include "kit_error.h"
#include "kit_settings.h"

namespace vanto::kit {
namespace {

// GoogleTest's printer finds it by argument-dependent lookup.
using vanto::testing::PrintTo;  // NOLINT(misc-unused-using-decls)

// A device's settings, line by line; a row replaces a line, empties it, or
// adds one.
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

// The empty braces build a SettingsLines from its defaults, so this is also the proof that the
// text the fault rows start from is accepted.
TEST(KitSettings, TakesEverySettingWithBlanksAndCommentsAround) {
  const KitSettings settings = parse_settings(text_of({}));
  EXPECT_EQ(settings.client_user, "system");
  EXPECT_EQ(settings.client_group, "graphics");
  // Fatal, because the lines below index the policies unchecked.
  ASSERT_EQ(settings.cpu_policies.size(), 3U);
  EXPECT_EQ(settings.cpu_policies[0].first_cpu, 0);
  EXPECT_EQ(settings.cpu_policies[0].last_cpu, 3);
  EXPECT_EQ(settings.cpu_policies[1].first_cpu, 4);
  EXPECT_EQ(settings.cpu_policies[1].last_cpu, 6);
  // A lone number is a range of one: "7" gives 7 as both first and last CPU.
  EXPECT_EQ(settings.cpu_policies[2].first_cpu, 7);
  EXPECT_EQ(settings.cpu_policies[2].last_cpu, 7);
  EXPECT_EQ(settings.gpu_node, "/sys/devices/platform/soc/gpu0/mavo/mavo-3d0/devfreq/mod_percent");
}

struct SettingsFault {
  const char* name;
  // A row names only the field it changes and the rest keep their defaults, so the refusal can be
  // put down to that one line.
  SettingsLines lines;
  // The whole message, compared exactly; a change of wording in the parser has to be made here
  // too.
  const char* message;
};

// Needs no set-up, since each case is only text passed to the parser.
class KitSettingsFault : public ::testing::TestWithParam<SettingsFault> {};

// Only KitError is caught; any other exception leaves the body, and GoogleTest reports it as a
// failure.
TEST_P(KitSettingsFault, IsRefusedNamingTheSetting) {
  const SettingsFault& row = GetParam();
  try {
    (void)parse_settings(text_of(row.lines));
    // Without this, settings wrongly accepted would pass the test.
    ADD_FAILURE() << "settings taken";
  } catch (const KitError& error) {
    EXPECT_EQ(std::string(error.what()), row.message);
  }
}

// The policies must cover CPUs 0 to 7 once each: "0-3 5-7" leaves out 4, "0-4 4-7" has 4 twice,
// and "0-3 4-8" goes past 7. A setting present with no value differs from one left out: the empty
// policies fail at CPU 0, while the emptied GPU line is reported as lacking. A name the kit
// doesn't know and a known name without an equals sign get the same message, which quotes the
// line.
INSTANTIATE_TEST_SUITE_P(
    Faults, KitSettingsFault,
    ::testing::Values(
        SettingsFault{.name = "cpu_in_no_policy",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 5-7"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-3 5-7\": CPU 4 is in no policy"},
        SettingsFault{.name = "last_cpu_in_no_policy",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-6"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-3 4-6\": CPU 7 is in no policy"},
        SettingsFault{.name = "cpu_in_two_policies",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-4 4-7"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-4 4-7\": CPU 4 is in two policies"},
        SettingsFault{.name = "range_backwards",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 6-4 7"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-3 6-4 7\": the range 6-4 runs "
                                 "backwards"},
        SettingsFault{.name = "cpu_past_the_last",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-8"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-3 4-8\": CPU 8 is past the "
                                 "library's last CPU, 7"},
        SettingsFault{.name = "cpu_not_a_number",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES=0-3 4-x 7"},
                      .message = "VANTO_KIT_CPU_POLICIES=\"0-3 4-x 7\": \"x\" is not a CPU "
                                 "number"},
        SettingsFault{.name = "no_policies",
                      .lines = {.cpu_policies = "VANTO_KIT_CPU_POLICIES="},
                      .message = "VANTO_KIT_CPU_POLICIES=\"\": CPU 0 is in no policy"},
        SettingsFault{.name = "user_of_two_words",
                      .lines = {.user = "VANTO_KIT_CLIENT_USER=sys tem"},
                      .message = "VANTO_KIT_CLIENT_USER=\"sys tem\": a user or group name is "
                                 "one word"},
        SettingsFault{
            .name = "gpu_node_through_the_class_link",
            .lines = {.gpu_node =
                          "VANTO_KIT_GPU_NODE=/sys/class/mavo/mavo-3d0/devfreq/mod_percent"},
            .message = "VANTO_KIT_GPU_NODE=\"/sys/class/mavo/mavo-3d0/devfreq/"
                       "mod_percent\": the GPU node's own path lies under "
                       "/sys/devices/"},
        SettingsFault{.name = "setting_twice",
                      .lines = {.more = "VANTO_KIT_CLIENT_USER=root\n"},
                      .message = "VANTO_KIT_CLIENT_USER is set twice"},
        SettingsFault{.name = "unknown_setting",
                      .lines = {.more = "VANTO_KIT_GPU=/sys/devices/x\n"},
                      .message = "\"VANTO_KIT_GPU=/sys/devices/x\" sets no setting of the kit"},
        SettingsFault{.name = "line_without_a_value",
                      .lines = {.more = "VANTO_KIT_GPU_NODE\n"},
                      .message = "\"VANTO_KIT_GPU_NODE\" sets no setting of the kit"},
        SettingsFault{.name = "setting_missing",
                      .lines = {.gpu_node = ""},
                      .message = "the settings lack VANTO_KIT_GPU_NODE"}),
    vanto::testing::RowName());

}  // namespace
}  // namespace vanto::kit
