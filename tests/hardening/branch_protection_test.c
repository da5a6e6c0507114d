/* SPDX-License-Identifier: Apache-2.0 */
/* Shows that the CPU running the tests enforces branch-target identification
 * on the library's code and pointer authentication, so that the rest of the
 * suite is known to run with both in force. arm64 only. */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "zel_vanto_secure.h"

static volatile sig_atomic_t expected_fault;

static void on_fault(int signal_number) {
  (void)signal_number;
  if (expected_fault) {
    _exit(0);
  }
  _exit(3);
}

/* The loader maps the library's code as guarded pages (its property note
 * says it is built for BTI): an indirect call that lands past the landing
 * pad at the start of one of its functions must trap. */
static int run_bti_check(void) {
  int32_t (*target)(int32_t, int32_t) =
      (int32_t(*)(int32_t, int32_t))((uintptr_t)&g + 4);  // NOLINT(performance-no-int-to-ptr)
  expected_fault = 1;
  (void)target(13, 1);
  return 1;
}

/* A pointer signed with one modifier and authenticated with another must not
 * come back intact. The instructions sit in the hint space, so a CPU without
 * pointer authentication runs them as no-ops and the pointer stays intact.
 * The code has only a few bits, so one wrong modifier in a hundred or so still
 * authenticates by chance: any of several that fails shows enforcement. */
static int authenticates_with_wrong_modifier(uint64_t wrong) {
  register uint64_t pointer __asm__("x17") = (uint64_t)(uintptr_t)&g;
  register uint64_t modifier __asm__("x16") = 1;
  const uint64_t original = pointer;
  expected_fault = 1; /* with FEAT_FPAC the failed authentication traps */
  __asm__ volatile("hint #8" : "+r"(pointer) : "r"(modifier)); /* pacia1716 */
  modifier = wrong;
  __asm__ volatile("hint #12" : "+r"(pointer) : "r"(modifier)); /* autia1716 */
  expected_fault = 0;
  return pointer == original;
}

static int run_pac_check(void) {
  for (uint64_t wrong = 2; wrong < 18; ++wrong) {
    if (!authenticates_with_wrong_modifier(wrong)) {
      return 0;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_fault;
  (void)sigaction(SIGILL, &action, NULL);
  (void)sigaction(SIGSEGV, &action, NULL);
  if (argc == 2 && strcmp(argv[1], "bti") == 0) {
    return run_bti_check();
  }
  if (argc == 2 && strcmp(argv[1], "pac") == 0) {
    if (run_pac_check()) {
      (void)fprintf(stderr, "pointer authentication is not enforced\n");
      return 1;
    }
    return 0;
  }
  (void)fprintf(stderr, "usage: %s bti|pac\n", argv[0]);
  return 2;
}
