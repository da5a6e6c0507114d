// SPDX-License-Identifier: Apache-2.0
// A JSON document built as a tree of values and written out indented: what the
// device check needs of JSON, without a JSON library, so that vanto-node-check
// builds wherever the library does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vanto::node_check {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() = default;  // null
  Json(std::nullptr_t /*null*/) {}
  Json(bool value) : value_(value) {}
  Json(std::int64_t value) : value_(value) {}
  Json(int value) : value_(std::int64_t{value}) {}
  Json(unsigned int value) : value_(std::int64_t{value}) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(std::string_view value) : value_(std::string(value)) {}
  Json(const char* value) : value_(std::string(value)) {}
  Json(Array value) : value_(std::move(value)) {}
  Json(Object value) : value_(std::move(value)) {}

  // The document with two spaces per level; text with invalid UTF-8 has it
  // replaced by U+FFFD.
  [[nodiscard]] std::string dump() const;

 private:
  void dump_to(std::string& out, std::size_t depth) const;

  std::variant<std::nullptr_t, bool, std::int64_t, std::string, Array, Object> value_;
};

}  // namespace vanto::node_check
