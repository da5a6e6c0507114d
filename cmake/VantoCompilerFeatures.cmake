# SPDX-License-Identifier: Apache-2.0
# What the library needs of the C++ compiler and its C++ library, checked once
# at configure time: a toolchain that lacks any of it stops here with one line
# naming what is missing, not with a page of compiler errors later.

include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_QUIET ON)
# Compile only: nothing of this needs linking, and a cross toolchain may not
# link a test program yet.
if(DEFINED CMAKE_TRY_COMPILE_TARGET_TYPE)
  set(vanto_saved_try_compile_target_type "${CMAKE_TRY_COMPILE_TARGET_TYPE}")
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(vanto_missing_features "")
# Compiles SOURCE into the cached result VARIABLE; FEATURE names it when it fails.
macro(vanto_require_feature feature variable source)
  check_cxx_source_compiles("${source}" ${variable})
  if(NOT ${variable})
    list(APPEND vanto_missing_features "${feature}")
  endif()
endmacro()

vanto_require_feature("C++20 concepts" vanto_has_concepts [[
template <typename T>
concept Small = sizeof(T) <= 8;
template <Small T>
T same(T value) { return value; }
int use() { return same(1); }
]])

vanto_require_feature("constinit" vanto_has_constinit [[
constinit int value = 1;
int use() { return value; }
]])

# The exported variables the library loads and stores race free: bool,
# uint16_t, int32_t and pointers.
vanto_require_feature("lock-free __atomic builtins for 1, 2, 4-byte and pointer widths"
                      vanto_has_lock_free_atomics [[
#include <cstdint>
static_assert(__atomic_always_lock_free(sizeof(bool), nullptr));
static_assert(__atomic_always_lock_free(sizeof(std::uint16_t), nullptr));
static_assert(__atomic_always_lock_free(sizeof(std::int32_t), nullptr));
static_assert(__atomic_always_lock_free(sizeof(const char*), nullptr));
std::int32_t word = 0;
std::int32_t use() {
  __atomic_store_n(&word, 1, __ATOMIC_RELEASE);
  return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
]])

vanto_require_feature("std::to_chars for integers (<charconv>)" vanto_has_integer_to_chars [[
#include <charconv>
#include <cstdint>
char text[24];
long use() {
  const auto result = std::to_chars(text, text + sizeof text, std::int32_t{-1});
  return std::to_chars(result.ptr, text + sizeof text, std::uint32_t{1}).ptr - text;
}
]])

vanto_require_feature("std::countl_zero (<bit>)" vanto_has_countl_zero [[
#include <bit>
int use(unsigned value) { return std::countl_zero(value); }
]])

if(DEFINED vanto_saved_try_compile_target_type)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE "${vanto_saved_try_compile_target_type}")
else()
  unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
endif()
cmake_pop_check_state()

if(vanto_missing_features)
  list(JOIN vanto_missing_features ", " vanto_missing_text)
  # Indented, so that CMake prints it as one line rather than wrapping it.
  message(FATAL_ERROR " ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
                      "(${CMAKE_CXX_COMPILER}) lacks what zel-vanto-secure needs: "
                      "${vanto_missing_text}")
endif()
