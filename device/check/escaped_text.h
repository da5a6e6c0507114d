// SPDX-License-Identifier: Apache-2.0
// Text shown inside one line of vanto-ctl's or the device check's output: bytes
// that would break the line, or that a terminal would act on, are written as C
// escapes; text put into JSON has invalid UTF-8 replaced.
#pragma once

#include <string>
#include <string_view>

namespace vanto {

// text with C escapes for double quotes, backslashes and every byte outside
// printable ASCII (\n, \t, \r, else \xNN).
std::string c_escaped(std::string_view text);

// A word of the command line as a message echoes it: as given when it is
// valid UTF-8 with no control character (C0, DEL, C1, or a line or paragraph
// separator), else c_escaped, so that a message stays one line.
std::string shown_word(std::string_view word);

// text with each byte that begins no valid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace vanto
