// SPDX-License-Identifier: Apache-2.0
#include "json_text.h"

#include <array>
#include <cstdio>

#include "escaped_text.h"

namespace vanto::node_check {
namespace {

// Writes text as one quoted JSON string. valid_utf8 runs first, so bytes from 0x80 up belong to
// valid sequences and pass through unescaped.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : valid_utf8(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      std::array<char, sizeof "\\u0000"> escape{};
      (void)std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(byte));
      out += escape.data();
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// Every value, key and opening bracket passes through here first. A value after a key stays on the
// key's line; the second member at depth 1 gets a comma, a newline and two spaces. At the top
// level nothing is written.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) {
    out_ += empty_.back() ? "" : ",";
    empty_.back() = false;
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
}

void JsonWriter::close(char bracket) {
  const bool was_empty = empty_.back();
  // Popped before indenting, so that the bracket lines up with its opener's line; an empty object
  // stays {}.
  empty_.pop_back();
  if (!was_empty) {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  // Pushed after before_value, which must indent and separate by the enclosing level.
  empty_.push_back(true);
}

void JsonWriter::end_object() { close('}'); }

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
}

void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += ": ";
  after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
  before_value();
  append_string(out_, text);
}

void JsonWriter::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
}

void JsonWriter::value(std::int64_t number) {
  before_value();
  out_ += std::to_string(number);
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::value(const std::optional<std::string>& text) {
  if (text) {
    value(std::string_view(*text));
  } else {
    null();
  }
}

}  // namespace vanto::node_check
