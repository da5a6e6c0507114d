// SPDX-License-Identifier: Apache-2.0
// The claim that lets one call at a time perform the GPU capture, without any
// call waiting for another.
#pragma once

#include <signal.h>

#include <cstdint>

namespace vanto::tunables {

// Who holds the claim: a process id in the upper half, the id of one of its
// threads in the lower, both as the kernel numbers them; 0 while none does.
using ClaimHolder = std::uint64_t;

// A call's claim on the capture, taken for the life of the object. It is not
// taken, and the constructor returns at once, when a live claim is held: by
// another thread, by the call that a signal handler interrupted on this one,
// or by a process that shares this one's memory (a vfork or CLONE_VM child, or
// its parent). A claim whose holder has died (and been reaped) is not live,
// nor is one that fork copied into a child.
class CaptureClaim {
 public:
  CaptureClaim() noexcept;
  // Gives the claim back, unless it was taken from this call meanwhile.
  ~CaptureClaim();
  CaptureClaim(const CaptureClaim&) = delete;
  CaptureClaim& operator=(const CaptureClaim&) = delete;
  CaptureClaim(CaptureClaim&&) = delete;
  CaptureClaim& operator=(CaptureClaim&&) = delete;

  [[nodiscard]] bool taken() const noexcept { return word_ != nullptr; }

 private:
  friend class ClaimedStore;

  ClaimHolder* word_ = nullptr;
  ClaimHolder holder_ = 0;
};

// The section in which a capture stores what it read. For its life the
// calling thread takes no signal, so that no handler can run on it, fork, and
// leave a child that resumes the stores after the check; held() says whether
// the claim is still the call's own. It is not in a fork child forked from a
// handler that interrupted the capture, where the child's own calls may have
// captured meanwhile, nor after a caller that took this call's holder for
// dead took the claim over.
class ClaimedStore {
 public:
  explicit ClaimedStore(const CaptureClaim& claim) noexcept;
  ~ClaimedStore();
  ClaimedStore(const ClaimedStore&) = delete;
  ClaimedStore& operator=(const ClaimedStore&) = delete;
  ClaimedStore(ClaimedStore&&) = delete;
  ClaimedStore& operator=(ClaimedStore&&) = delete;

  [[nodiscard]] bool held() const noexcept { return held_; }

 private:
  sigset_t saved_mask_{};
  bool held_ = false;
};

}  // namespace vanto::tunables
