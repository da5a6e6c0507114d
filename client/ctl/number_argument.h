// SPDX-License-Identifier: Apache-2.0
// Whole-number arguments: decimal or 0x hex, within a range, checked while the
// command line is read.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vanto::ctl {

// A CLI11 transform that accepts a decimal (optionally negative) or 0x hex
// number from min to max and hands it on in decimal. range_text says what fits,
// for the message; "0x10" and "16" are the same number, "010" is ten.
CLI::Validator whole_number(std::int64_t min, std::int64_t max, const std::string& range_text);

}  // namespace vanto::ctl
