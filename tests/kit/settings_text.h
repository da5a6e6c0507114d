// SPDX-License-Identifier: Apache-2.0
// A kit settings file of the given text, read as the generator reads one:
// through the settings reader.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "kit_settings.h"
#include "vanto_support/file_content.h"

namespace vanto::kit {

// The file's path, which every message of a settings fault starts with: one
// per process, since CTest runs the rows side by side.
inline std::string settings_path() {
  return ::testing::TempDir() + "vanto_kit_settings." + std::to_string(getpid()) + ".conf";
}

inline KitSettings settings_of_text(const std::string& text) {
  struct Removed {
    Removed(const Removed&) = delete;
    Removed& operator=(const Removed&) = delete;
    Removed(Removed&&) = delete;
    Removed& operator=(Removed&&) = delete;
    Removed() = default;
    ~Removed() { std::filesystem::remove(settings_path()); }
  } removed;
  vanto::testing::write_file(settings_path(), text);
  return read_settings(settings_path());
}

}  // namespace vanto::kit
