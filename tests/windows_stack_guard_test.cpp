// SPDX-License-Identifier: MIT
// The stack protector's run-time of the Windows build: a canary seeded at start, and a smashed
// one ending the process as Windows ends a stack buffer overrun. This file is compiled with
// the stack protector, as the tool is.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/windows/win32.h"

extern "C" std::uintptr_t __stack_chk_guard;  // NOLINT(bugprone-reserved-identifier)

namespace {

TEST(StackGuard, TheCanaryIsSeededAtStartWithItsLowByteZero) {
  EXPECT_NE(__stack_chk_guard, 0xFF0A0D00U);
  EXPECT_EQ(__stack_chk_guard & 0xFFU, 0U);
  EXPECT_NE(__stack_chk_guard >> 32U, 0U);
}

// Writes `count` bytes into a buffer of 8, past its end when count is larger; the compiler
// is kept from knowing where the pointer points, so it cannot bound the loop.
__attribute__((noinline)) void Overrun(std::size_t count) {
  char buffer[8] = {};
  char* at = buffer;
  asm volatile("" : "+r"(at));
  for (std::size_t written = 0; written < count; ++written) {
    at[written] = 'x';
  }
  asm volatile("" : : "r"(at) : "memory");
}

TEST(StackGuardDeathTest, ASmashedCanaryEndsTheProcessAsAStackBufferOverrun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Overrun(8);  // within the buffer: no end
  EXPECT_EXIT(Overrun(64), testing::ExitedWithCode(static_cast<int>(STATUS_STACK_BUFFER_OVERRUN)),
              "");
}

}  // namespace
