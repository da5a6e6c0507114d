// SPDX-License-Identifier: Apache-2.0
// The kit's settings file read by the one reader of the settings grammar,
// scripts/generate_config.sh, which checks its bytes and lines as it checks
// the build's settings files; the kit then checks the names and values.
#pragma once

#include <string>
#include <vector>

namespace vanto::kit {

struct SettingLine {
  // FILE:LINE, as messages name the setting.
  std::string where;
  std::string name;
  std::string value;
};

// The settings of the file at path, in its order. Throws SettingsError with
// the reader's message for a file the grammar does not allow.
[[nodiscard]] std::vector<SettingLine> read_setting_lines(const std::string& path);

}  // namespace vanto::kit
