// SPDX-License-Identifier: Apache-2.0
#include "json_text.h"

#include <array>
#include <cstdio>

#include "escaped_text.h"

namespace vanto::node_check {
namespace {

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

void new_line(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

}  // namespace

std::string Json::dump() const {
  std::string out;
  dump_to(out, 0);
  return out;
}

void Json::dump_to(std::string& out, std::size_t depth) const {
  if (const auto* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else if (const auto* number = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&value_)) {
    append_string(out, *text);
  } else if (const auto* array = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t at = 0; at < array->size(); ++at) {
      out += at == 0 ? "" : ",";
      new_line(out, depth + 1);
      (*array)[at].dump_to(out, depth + 1);
    }
    if (!array->empty()) {
      new_line(out, depth);
    }
    out += ']';
  } else if (const auto* object = std::get_if<Object>(&value_)) {
    out += '{';
    for (std::size_t at = 0; at < object->size(); ++at) {
      out += at == 0 ? "" : ",";
      new_line(out, depth + 1);
      append_string(out, (*object)[at].first);
      out += ": ";
      (*object)[at].second.dump_to(out, depth + 1);
    }
    if (!object->empty()) {
      new_line(out, depth);
    }
    out += '}';
  } else {
    out += "null";
  }
}

}  // namespace vanto::node_check
