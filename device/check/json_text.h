// SPDX-License-Identifier: Apache-2.0
// A JSON document written as it is built, indented two spaces a level: what
// the device check needs of JSON, without a JSON library, so that
// vanto-node-check builds wherever the library does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanto::node_check {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next value in an object.
  void key(std::string_view name);

  // Text with invalid UTF-8 has it replaced by U+FFFD.
  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(bool flag);
  void value(std::int64_t number);
  void null();
  // The text, or null where there is none.
  void value(const std::optional<std::string>& text);

  // key followed by its value.
  template <typename Value>
  void member(std::string_view name, const Value& given) {
    key(name);
    value(given);
  }

  // The document so far, with a final newline.
  [[nodiscard]] std::string text() const { return out_ + '\n'; }

 private:
  void before_value();
  void close(char bracket);

  std::string out_;
  // Per open object or array, whether it holds nothing yet.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

}  // namespace vanto::node_check
