// SPDX-License-Identifier: MIT
// The screen of a run without a terminal, as the lines that go to standard error.
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// One element per call to Collect, so its size counts the writes as well as keeping their bytes.
std::vector<std::string> pieces;
int failWith = 0;

int Collect(std::string_view bytes) {
  pieces.emplace_back(bytes);
  return failWith;
}

class HeadlessScreen : public ::testing::Test {
 protected:
  // The two globals outlive each fixture, so a failure code or pieces from one test would
  // otherwise reach the next.
  void SetUp() override {
    pieces.clear();
    failWith = 0;
  }
};

TEST_F(HeadlessScreen, RowsUpToTheLastWithTextInOneWrite) {
  Screen screen(80, 25);
  screen.PlaceCursor(5, 2);
  screen.Write("title   ");
  screen.PlaceCursor(1, 4);
  screen.Write("report");
  EXPECT_EQ(WriteHeadlessScreen(screen, Collect), 0);
  // Column 5 gives four leading spaces, the three after "title" are cut, rows 1 and 3 stay as
  // empty lines, and rows 5 to 25 are left out.
  EXPECT_EQ(pieces, (std::vector<std::string>{"\n    title\n\nreport\n"}));
}

TEST_F(HeadlessScreen, AWholeLargeScreenGoesInOneWrite) {
  Screen screen(200, 60);
  std::string expected;
  for (int row = 1; row <= 60; ++row) {
    // Lengths run from 101 to 160, under the width of 200, so no row wraps; with the newlines that
    // makes 7,890 bytes.
    const std::string text(static_cast<std::size_t>(100 + row), static_cast<char>('a' + row % 26));
    screen.PlaceCursor(1, row);
    screen.Write(text);
    expected += text + "\n";
  }
  EXPECT_EQ(WriteHeadlessScreen(screen, Collect), 0);
  EXPECT_EQ(pieces, std::vector<std::string>{expected});
}

TEST_F(HeadlessScreen, TheFirstFailureIsReturnedAndNothingMoreIsWritten) {
  Screen screen(200, 60);
  for (int row = 1; row <= 60; ++row) {
    screen.PlaceCursor(1, row);
    screen.Write(std::string(150, 'x'));
  }
  failWith = 28;
  EXPECT_EQ(WriteHeadlessScreen(screen, Collect), 28);
  // Collect stores the bytes before it returns 28, so the failed write itself is the one counted.
  EXPECT_EQ(pieces.size(), 1U);
}

TEST_F(HeadlessScreen, ABlankScreenWritesNothing) {
  Screen screen(80, 25);
  EXPECT_EQ(WriteHeadlessScreen(screen, Collect), 0);
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace platform
