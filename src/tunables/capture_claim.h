// SPDX-License-Identifier: Apache-2.0
// The claim that lets one call at a time perform the GPU capture, without any
// call waiting for another.
#pragma once

namespace vanto::tunables {

// Takes the claim, or returns false at once when a live claim is held: by
// another thread, by the call that a signal handler interrupted on this one,
// or by a process that shares this one's memory (a vfork or CLONE_VM child, or
// its parent). A claim that fork copied into a child is not live there.
[[nodiscard]] bool take_capture_claim() noexcept;

// Gives back the claim that take_capture_claim() granted.
void release_capture_claim() noexcept;

}  // namespace vanto::tunables
