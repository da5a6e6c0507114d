// SPDX-License-Identifier: Apache-2.0
#include "tunables/capture_claim.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "atomic_access.h"

namespace vanto::tunables {
namespace {

// The claim holds the process and thread whose call took it, 0 while none has.
//
// It lives in a private anonymous page marked MADV_WIPEONFORK, which a fork
// child, copied from any thread at any moment, sees as zeros: a claim found
// there was made in this process's own lifetime, or in one that shares its
// memory, and is live while its holder lives. The page is mapped on the first
// call that finds the capture pending, so that nothing runs at load, and
// unmapped when the library is unloaded; the kernel maps, marks and unmaps
// whole pages.
//
// Where the page cannot be had (mmap fails, a kernel before 4.14 refuses the
// advice, or madvise takes advice unchecked), the claim is a plain variable
// that fork copies, and only a claim of this process's own pid is live there:
// one of another pid was copied from a parent mid-capture, and nothing in this
// process will release it. The first call's choice holds until the library is
// unloaded.
constexpr std::size_t claim_length = sizeof(ClaimHolder);
constinit ClaimHolder copied_on_fork_claim = 0;

// The claim's word, published once per load: the page's, or
// &copied_on_fork_claim.
constinit ClaimHolder* claim_word = nullptr;

// The calls between finding the claim's word and their last use of it, with
// the top bit set once the library is being unloaded: the page is then gone,
// or about to be, and no call finds the word again.
constinit std::uint32_t word_users = 0;
constexpr std::uint32_t unloaded = 0x8000'0000U;

// An advice no kernel knows. A madvise that answers it with success takes
// advice unchecked, as an emulator may, and need not have honoured
// MADV_WIPEONFORK either (qemu-user 7.2 takes it and does nothing).
constexpr int unknown_advice = -1;

// Counts the call in, unless the library is being unloaded.
bool enter_word() noexcept {
  std::uint32_t users = load_relaxed(word_users);
  do {
    if ((users & unloaded) != 0) {
      return false;
    }
  } while (!compare_exchange_acq_rel(word_users, users, users + 1));
  return true;
}

void leave_word() noexcept {
  std::uint32_t users = load_relaxed(word_users);
  while (!compare_exchange_acq_rel(word_users, users, users - 1)) {
  }
}

ClaimHolder* map_claim_page() noexcept {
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
  return static_cast<ClaimHolder*>(page);
}

ClaimHolder* published_claim_word() noexcept {
  ClaimHolder* published = load_acquire(claim_word);
  if (published != nullptr) {
    return published;
  }
  ClaimHolder* const page = map_claim_page();
  ClaimHolder* const word = page != nullptr ? page : &copied_on_fork_claim;
  if (compare_exchange_acq_rel(claim_word, published, word)) {
    return word;
  }
  // Another call published first, maybe a signal handler on this thread.
  if (page != nullptr) {
    (void)munmap(page, claim_length);
  }
  return published;
}

// Asked of the kernel each time: a C library may keep the ids in thread-local
// storage, which a vfork or CLONE_VM child shares with its parent's thread.
ClaimHolder calling_thread() noexcept {
  const auto process = static_cast<std::uint32_t>(syscall(SYS_getpid));
  const auto thread = static_cast<std::uint32_t>(syscall(SYS_gettid));
  return (ClaimHolder{process} << 32U) | thread;
}

pid_t process_of(ClaimHolder holder) noexcept { return static_cast<pid_t>(holder >> 32U); }
pid_t thread_of(ClaimHolder holder) noexcept { return static_cast<pid_t>(holder & 0xFFFF'FFFFU); }

// Whether the holder's thread is gone from its process: killed, cancelled, or
// ended, and reaped (a zombie counts as alive). Signal 0 sends nothing. An id
// given again later to a thread of the same process makes a dead holder look
// alive, which leaves its claim held; never the reverse.
bool holder_gone(ClaimHolder holder) noexcept {
  const int saved_errno = errno;
  const bool gone =
      syscall(SYS_tgkill, process_of(holder), thread_of(holder), 0) != 0 && errno == ESRCH;
  errno = saved_errno;
  return gone;
}

bool holder_live(ClaimHolder holder, ClaimHolder self, bool wiped_on_fork) noexcept {
  if (holder == 0) {
    return false;
  }
  // A claim of another pid in the plain variable was copied by fork.
  if (!wiped_on_fork && process_of(holder) != process_of(self)) {
    return false;
  }
  return !holder_gone(holder);
}

// At unload, unless a call is inside the claim (a thread still sending
// requests while the process exits): the page then stays, and goes with the
// process.
[[gnu::destructor]] void unmap_claim_page() noexcept {
  std::uint32_t users = 0;
  if (!compare_exchange_acq_rel(word_users, users, unloaded)) {
    return;
  }
  ClaimHolder* const word = load_acquire(claim_word);
  if (word != nullptr && word != &copied_on_fork_claim) {
    (void)munmap(word, claim_length);
  }
}

// Blocks every signal that can be blocked on the calling thread; returns the
// mask it had.
sigset_t block_all_signals() noexcept {
  sigset_t all{};
  sigset_t saved{};
  (void)sigfillset(&all);
  (void)pthread_sigmask(SIG_BLOCK, &all, &saved);
  return saved;
}

}  // namespace

CaptureClaim::CaptureClaim() noexcept {
  if (!enter_word()) {
    return;
  }
  ClaimHolder* const word = published_claim_word();
  const bool wiped_on_fork = word != &copied_on_fork_claim;
  const ClaimHolder self = calling_thread();
  ClaimHolder holder = load_relaxed(*word);
  do {
    if (holder_live(holder, self, wiped_on_fork)) {
      leave_word();
      return;
    }
  } while (!compare_exchange_acq_rel(*word, holder, self));
  word_ = word;
  holder_ = self;
}

CaptureClaim::~CaptureClaim() {
  if (word_ == nullptr) {
    return;
  }
  ClaimHolder expected = holder_;
  (void)compare_exchange_acq_rel(*word_, expected, ClaimHolder{0});
  leave_word();
}

ClaimedStore::ClaimedStore(const CaptureClaim& claim) noexcept
    : saved_mask_(block_all_signals()),
      held_(claim.word_ != nullptr && load_acquire(*claim.word_) == claim.holder_) {}

ClaimedStore::~ClaimedStore() { (void)pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr); }

}  // namespace vanto::tunables
