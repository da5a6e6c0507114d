// SPDX-License-Identifier: Apache-2.0
// Race-free loads and stores of the library's exported variables, which any
// code in the process may read and write at any time. The compiler's __atomic
// builtins act on plain objects in every toolchain the library is built with,
// whatever its C++ library offers.
#pragma once

#include <type_traits>

namespace vanto {

// A variable the builtins load and store in one lock-free access. Integers
// and pointers have their natural alignment on every target of the library.
template <typename T>
concept AtomicWord = (std::is_integral_v<T> ||
                      std::is_pointer_v<T>)&&__atomic_always_lock_free(sizeof(T), nullptr);

template <AtomicWord T>
[[nodiscard]] inline T load_relaxed(const T& object) noexcept {
  return __atomic_load_n(&object, __ATOMIC_RELAXED);
}

template <AtomicWord T>
[[nodiscard]] inline T load_acquire(const T& object) noexcept {
  return __atomic_load_n(&object, __ATOMIC_ACQUIRE);
}

template <AtomicWord T>
inline void store_relaxed(T& object, T value) noexcept {
  __atomic_store_n(&object, value, __ATOMIC_RELAXED);
}

template <AtomicWord T>
inline void store_release(T& object, T value) noexcept {
  __atomic_store_n(&object, value, __ATOMIC_RELEASE);
}

// Stores desired when object holds expected, with acquire and release order;
// otherwise loads what object holds into expected (acquire).
template <AtomicWord T>
[[nodiscard]] inline bool compare_exchange_acq_rel(T& object, T& expected, T desired) noexcept {
  return __atomic_compare_exchange_n(&object, &expected, desired, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
}

}  // namespace vanto
