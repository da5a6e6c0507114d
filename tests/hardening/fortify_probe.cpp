// SPDX-License-Identifier: Apache-2.0
// Built with the library's hardening flags so the hardening check can see that
// FORTIFY is in effect: the length of this copy into a fixed buffer is known
// only at run time, so a fortified build calls the checked variant.
#include <array>
#include <cstddef>
#include <cstring>

extern "C" __attribute__((visibility("default"))) char vanto_fortify_probe(const char* source,
                                                                           std::size_t length) {
  std::array<char, 64> buffer{};
  std::memcpy(buffer.data(), source, length);
  return buffer[0];
}
