// SPDX-License-Identifier: Apache-2.0
#include "support/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// The C library's allocator under its own names (glibc exports them for
// replacements such as this one to build on).
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
// Replaces the allocation functions of C and C++ with versions that call note() and then forward
// to glibc's allocator through its __libc_ names. While the armed flag is set, note() adds one to
// a shared count; AllocationCounter clears the count and sets the flag, and stop() clears the flag
// and reads the count. The replacements go straight to glibc and not through one another, so a new
// expression counts once and not again as a malloc. Flag and count belong to the whole process, so
// two counters cannot overlap.
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void* __libc_valloc(std::size_t size) noexcept;
void* __libc_pvalloc(std::size_t size) noexcept;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Constant-initialised, like the count, so allocations made before other static objects are
// constructed can already read it.
std::atomic<bool> armed{false};
std::atomic<std::size_t> calls{0};

// Runs inside malloc itself, so it must not allocate: that would recurse. It runs before the
// forwarding, so failed requests count too.
void note() {
  if (armed.load(std::memory_order_relaxed)) {
    calls.fetch_add(1, std::memory_order_relaxed);
  }
}

// Operator new must return a non-null pointer even for size 0, so a zero request becomes one byte.
void* allocate_or_throw(std::size_t size) {
  note();
  void* const pointer = __libc_malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  return pointer;
}

void* allocate_aligned_or_throw(std::size_t size, std::align_val_t alignment) {
  note();
  void* const pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
  if (pointer == nullptr) {
    throw std::bad_alloc();
  }
  return pointer;
}

// Serves plain and aligned blocks alike, since glibc frees both the same way. A null pointer that
// gets here is counted and then ignored by the free.
void release(void* pointer) noexcept {
  note();
  __libc_free(pointer);
}

}  // namespace

// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory,misc-new-delete-overloads,readability-inconsistent-declaration-parameter-name)
extern "C" {

void* malloc(std::size_t size) noexcept {
  note();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  note();
  return __libc_calloc(count, size);
}

// Counts as one call even when glibc has to move the block.
void* realloc(void* pointer, std::size_t size) noexcept {
  note();
  return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
  note();
  __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  note();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  note();
  return __libc_memalign(alignment, size);
}

// Reports failure through the return value and writes *result only on success.
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  note();
  // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is 16
  // and gives EINVAL. The size test also rejects 0.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  void* const pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) {
    return ENOMEM;
  }
  *result = pointer;
  return 0;
}

void* valloc(std::size_t size) noexcept {
  note();
  return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
  note();
  return __libc_pvalloc(size);
}

}  // extern "C"

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
// Returns null on failure. It cannot share allocate_or_throw, because an exception leaving a
// noexcept function ends the process.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  note();
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_throw(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned_or_throw(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
  note();
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  note();
  return __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
}

// The size and alignment that some forms below receive are not needed: glibc finds the block's
// extent from the pointer.
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t /*size*/) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t /*size*/) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t& /*tag*/) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t& /*tag*/) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t /*alignment*/) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t /*alignment*/) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
  release(pointer);
}
void operator delete(void* pointer, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  release(pointer);
}
void operator delete[](void* pointer, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  release(pointer);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory,misc-new-delete-overloads,readability-inconsistent-declaration-parameter-name)

namespace vanto::testing {

AllocationCounter::AllocationCounter() {
  // Cleared before arming, so that no call seen by this counter is wiped.
  calls.store(0, std::memory_order_relaxed);
  armed.store(true, std::memory_order_seq_cst);
}

// After an explicit stop() this only clears the flag again; the count already returned is
// unaffected.
AllocationCounter::~AllocationCounter() { (void)stop(); }

std::size_t AllocationCounter::stop() {
  armed.store(false, std::memory_order_seq_cst);
  return calls.load(std::memory_order_relaxed);
}

// Uses the shared count itself, so it must not run while another counter is armed.
bool allocation_counting_works() {
  AllocationCounter counter;
  // Through a volatile pointer, so that the compiler cannot drop the pair.
  void* (*const volatile allocate)(std::size_t) = std::malloc;
  void* const pointer = allocate(16);
  std::free(pointer);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
  // One malloc and one free make 2. If another allocator takes the calls the count stays 0; calls
  // from other threads in between would also make this false.
  return counter.stop() == 2;
}

}  // namespace vanto::testing
