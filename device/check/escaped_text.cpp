// SPDX-License-Identifier: Apache-2.0
#include "escaped_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vanto {
namespace {

// Makes text of any bytes fit for a one-line report or a UTF-8 document. shown_word keeps a word
// as it is when next_code_point can decode it to the end and is_control finds no control character
// or line separator in it; otherwise c_escaped rewrites the whole word. valid_utf8 uses the same
// decoder, but puts U+FFFD in place of the bytes that do not decode.
bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029;
}

// Reads the code point of the UTF-8 sequence at text[at] and advances past it;
// false for an invalid, overlong or surrogate sequence, or one beyond U+10FFFF.
bool next_code_point(std::string_view text, std::size_t& at, std::uint32_t& code_point) {
  // The caller must make sure that at is inside the text, as both loops here do.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  if (lead < 0x80) {
    code_point = lead;
    ++at;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1FU;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0FU;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07U;
    lowest = 0x10000;
  } else {
    return false;
  }
  // at is below the size here, so the subtraction cannot wrap round.
  if (text.size() - at < length) {
    return false;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80U) {
      return false;
    }
    code_point = (code_point << 6U) | (next & 0x3FU);
  }
  at += length;
  // Tested after at has moved, so false can come with at already advanced. E0 80 80 gives 0, below
  // 0x800, and is overlong; ED A0 80 gives the surrogate D800.
  return code_point >= lowest && code_point <= 0x10FFFF &&
         (code_point < 0xD800 || code_point > 0xDFFF);
}

bool shows_as_given(std::string_view word) {
  std::size_t at = 0;
  while (at < word.size()) {
    std::uint32_t code_point = 0;
    if (!next_code_point(word, at, code_point) || is_control(code_point)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string c_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Bytes from 0x7F up are escaped one by one, so a two-byte letter such as C3 A9 becomes
        // \xC3\xA9.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          char escape[sizeof "\\xFF"];
          (void)std::snprintf(escape, sizeof escape, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

std::string shown_word(std::string_view word) {
  return shows_as_given(word) ? std::string(word) : c_escaped(word);
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    std::uint32_t code_point = 0;
    if (next_code_point(text, at, code_point)) {
      out.append(text.substr(start, at - start));
    } else {
      out += "\xEF\xBF\xBD";
      // Going on one byte after the start undoes any advance of the decoder: ED A0 80 gives three
      // replacement characters, and a good character after a broken lead byte is kept.
      at = start + 1;
    }
  }
  return out;
}

}  // namespace vanto
