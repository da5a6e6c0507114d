// SPDX-License-Identifier: Apache-2.0
// Stamped values minted as the trusted client mints them, from the real wall
// clock: only the real clock's cost puts the check's arithmetic in proportion.
#pragma once

#include <cstdint>

#include "vanto_support/model/stamps.h"
#include "zel_vanto_secure_stamp.h"

namespace vanto::bench {

// A stamp of the current tick, minted as the trusted client mints it.
inline std::int32_t mint_fresh(std::int32_t payload) {
  return zel_vanto_secure_mint(static_cast<std::uint16_t>(payload));
}

// A stamp that no clock reading accepts.
inline std::int32_t mint_stale(std::int32_t payload) {
  return model::mint_at_tick(model::never_fresh_tick, payload);
}

// A fresh stamp re-minted once every `interval` uses, so that a loop times
// the library's clock read and not the mint's as well.
class FreshStamp {
 public:
  FreshStamp(std::int32_t payload, std::int32_t interval) noexcept
      : payload_(payload), interval_(interval) {
    renew();
  }

  std::int32_t next() noexcept {
    if (--uses_left_ == 0) [[unlikely]] {
      renew();
    }
    return value_;
  }

  // For a loop that saw its stamp refused: the thread was held off the CPU
  // for longer than the window.
  void renew() noexcept {
    value_ = mint_fresh(payload_);
    uses_left_ = interval_;
  }

 private:
  std::int32_t payload_;
  std::int32_t interval_;
  std::int32_t value_ = 0;
  std::int32_t uses_left_ = 0;
};

// The same interface over a value that needs no stamp.
class FixedValue {
 public:
  explicit FixedValue(std::int32_t value) noexcept : value_(value) {}
  [[nodiscard]] std::int32_t next() const noexcept { return value_; }
  void renew() noexcept {}

 private:
  std::int32_t value_;
};

}  // namespace vanto::bench
