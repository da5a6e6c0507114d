// SPDX-License-Identifier: Apache-2.0
#include "tunables/capture_claim.h"

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "atomic_access.h"

namespace vanto::tunables {
namespace {

// The claim holds the id of the process whose call took it, 0 while none has.
//
// It lives in a private anonymous page marked MADV_WIPEONFORK, which a fork
// child, copied from any thread at any moment, sees as zeros: a claim found
// there was made in this process's own lifetime, or in one that shares its
// memory, and is live whatever its value (pids are no help: they are reused,
// and restart at 1 in a new pid namespace). The page is mapped on the first
// call that finds the capture pending, so that nothing runs at load; the kernel
// maps, marks and unmaps whole pages.
//
// Where the page cannot be had (mmap fails, a kernel before 4.14 refuses the
// advice, or madvise takes advice unchecked), the claim is a plain variable
// that fork copies, and only a claim of this process's own pid is live there:
// one of another pid was copied from a parent mid-capture, and nothing in this
// process will release it. The first call's choice holds for the process.
constexpr std::size_t claim_length = sizeof(pid_t);
constinit pid_t copied_on_fork_claim = 0;

// The claim's word, published once per process: the page's, or
// &copied_on_fork_claim.
constinit pid_t* claim_word = nullptr;

// An advice no kernel knows. A madvise that answers it with success takes
// advice unchecked, as an emulator may, and need not have honoured
// MADV_WIPEONFORK either (qemu-user 7.2 takes it and does nothing).
constexpr int unknown_advice = -1;

pid_t* map_claim_page() noexcept {
  void* const page =
      mmap(nullptr, claim_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    return nullptr;
  }
  if (madvise(page, claim_length, MADV_WIPEONFORK) != 0 ||
      madvise(page, claim_length, unknown_advice) == 0) {
    (void)munmap(page, claim_length);
    return nullptr;
  }
  return static_cast<pid_t*>(page);
}

pid_t* published_claim_word() noexcept {
  pid_t* published = load_acquire(claim_word);
  if (published != nullptr) {
    return published;
  }
  pid_t* const page = map_claim_page();
  pid_t* const word = page != nullptr ? page : &copied_on_fork_claim;
  if (compare_exchange_acq_rel(claim_word, published, word)) {
    return word;
  }
  // Another call published first, maybe a signal handler on this thread.
  if (page != nullptr) {
    (void)munmap(page, claim_length);
  }
  return published;
}

}  // namespace

bool take_capture_claim() noexcept {
  pid_t* const word = published_claim_word();
  const bool wiped_on_fork = word != &copied_on_fork_claim;
  const pid_t self = getpid();
  pid_t holder = load_relaxed(*word);
  do {
    if (holder != 0 && (wiped_on_fork || holder == self)) {
      return false;
    }
  } while (!compare_exchange_acq_rel(*word, holder, self));
  return true;
}

void release_capture_claim() noexcept {
  // Published before the claim was taken, and never changed after.
  store_release(*load_relaxed(claim_word), pid_t{0});
}

}  // namespace vanto::tunables
