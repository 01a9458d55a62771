// SPDX-License-Identifier: MIT
// The stack protector's run-time on Windows, in place of the one in libssp, which seeds the
// canary through the CryptoAPI: that adds ADVAPI32.dll to the imports and loads a
// cryptographic provider at every start (under wine it nearly doubled the time of a run). The
// canary comes from the C run-time's rand_s instead, the system's own random source behind
// msvcrt.dll. A check that fails ends the process at once with the status Windows gives a
// stack buffer overrun, as a Visual C++ program's does: nothing in a smashed process is
// trusted to put the console back. Checked functions (libssp's __memcpy_chk and the like)
// fail through __chk_fail here, where headers call them; mingw-w64 10's call none.
#define _CRT_RAND_S  // declares rand_s
#include <stdlib.h>

#include <cstdint>

#include "platform/windows/win32.h"

// The names are the compiler's;
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

// Read by every protected function. Until the seeding below, a terminator canary: a string
// copy stops at its zero, line end and 0xFF bytes.
std::uintptr_t __stack_chk_guard = 0xFF0A0D00U;

[[noreturn]] void __stack_chk_fail() {
  ::TerminateProcess(::GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  for (;;) {
  }
}

[[noreturn]] void __chk_fail() {
  __stack_chk_fail();
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Before any other constructor, and itself unprotected: the guard changes while it runs. The
// low byte stays zero, so that a string copy stops at the canary.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
  unsigned int high = 0;
  unsigned int low = 0;
  if (rand_s(&high) == 0 && rand_s(&low) == 0) {
    __stack_chk_guard = ((std::uintptr_t{high} << 32U) | low) & ~std::uintptr_t{0xFF};
  }
}

}  // namespace
