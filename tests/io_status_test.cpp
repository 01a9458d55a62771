// SPDX-License-Identifier: MIT
// The fatal I/O error report, the same on every system.
#include "platform/io_status.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FatalIoReport, IsOneLineWithThreeDigitsAndTheSite) {
  EXPECT_EQ(FatalIoReport(5, {0x0001, 0x0070}), "Runtime error 005 at 0001:0070.\r\n");
  EXPECT_EQ(FatalIoReport(0x1FF, {0xABCD, 0x00EF}), "Runtime error 255 at ABCD:00EF.\r\n");
  EXPECT_EQ(FatalIoReport(123, {0, 0}), "Runtime error 123 at 0000:0000.\r\n");
}

}  // namespace
}  // namespace platform
