// SPDX-License-Identifier: Apache-2.0
// The short texts written to the nodes, formatted into a fixed buffer that
// needs no allocation.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

namespace vanto::rules {

class NodeText {
 public:
  // One signed decimal number: "%d".
  [[nodiscard]] static NodeText value(std::int32_t number) noexcept {
    NodeText text;
    text.append(number);
    return text;
  }

  // A thread id widened to 32 bits and printed unsigned, a blank and a hint:
  // "%u %d".
  [[nodiscard]] static NodeText thread(std::int16_t thread_id, std::int32_t hint) noexcept {
    NodeText text;
    text.append(static_cast<std::uint32_t>(std::int32_t{thread_id}));
    text.bytes_[text.length_++] = ' ';
    // The hints are single digits, which need no conversion.
    if (hint >= 0 && hint <= 9) {
      text.bytes_[text.length_++] = static_cast<char>('0' + hint);
    } else {
      text.append(hint);
    }
    return text;
  }

  [[nodiscard]] const char* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return length_; }

 private:
  NodeText() = default;

  template <typename Integer>
  void append(Integer number) noexcept {
    // Room for every number of both formats is reserved below, so the
    // conversion cannot run out of space.
    const auto result =
        std::to_chars(bytes_.data() + length_, bytes_.data() + bytes_.size(), number);
    length_ = static_cast<std::size_t>(result.ptr - bytes_.data());
  }

  // "4294967295 -2147483648" is the longest text either format can produce.
  static constexpr std::size_t capacity = 10 + 1 + 11;

  std::array<char, capacity> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace vanto::rules
