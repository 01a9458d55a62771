// SPDX-License-Identifier: MIT
// The terminal's answers to "where is the cursor", taken apart from keys typed around them, a
// byte at a time and over the real reading path on a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/internal.h"
#include "platform/system.h"

namespace platform {
namespace {

TEST(Answers, TakenApartFromTypedKeys) {
  struct Case {
    const char* bytes;
    std::vector<int> columns;
    const char* typed;
  };
  const Case cases[] = {
      {"\x1b[1;3R", {2}, ""},
      {"x\x1b[1;3Ry", {2}, "xy"},
      {"\x1b[1;1R\x1b[1;12R", {0, 11}, ""},
      {"\x1b[2;5R", {system::kOtherRow}, ""},  // the sample left the row
      {"\x1b[A\x1b[1;2R", {1}, "\x1b[A"},      // an arrow key, then the answer
      {"\x1b\x1b[1;2R", {1}, "\x1b"},          // Esc, then the answer
      {"\x1b[1;2~\x1b[1;R", {}, "\x1b[1;2~\x1b[1;R"},
      {"\x1b[12345;2R", {}, "\x1b[12345;2R"},  // no number that long
      {"\x1b[1;2", {}, "\x1b[1;2"},            // cut short: given back whole
  };
  for (const Case& each : cases) {
    posix::AnswerReader reader;
    std::string typed;
    std::vector<int> columns;
    for (const char* at = each.bytes; *at != '\0'; ++at) {
      int column = -1;
      if (reader.Take(static_cast<unsigned char>(*at), typed, column)) {
        columns.push_back(column);
      }
    }
    reader.GiveBack(typed);
    EXPECT_EQ(columns, each.columns) << each.bytes + 1;
    EXPECT_EQ(typed, each.typed) << each.bytes + 1;
  }
}

class AnswersOverPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_.data()), 0);
    ASSERT_EQ(::fcntl(ends_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::array<int, 2> ends_{-1, -1};
};

TEST_F(AnswersOverPipe, TheWaitEndsWithTheLastAnswerOrItsTime) {
  Send("k\x1b[1;3Rey");
  std::array<int, 2> columns{-1, -1};
  std::string typed;
  // Two asked, one answered: the wait runs out, the keys are kept in order.
  EXPECT_EQ(posix::TakeAnswers(ends_[0], -1, columns, 50, typed), 1);
  EXPECT_EQ(columns[0], 2);
  EXPECT_EQ(typed, "key");
}

TEST_F(AnswersOverPipe, AnAnswerTheTimeCutsInTwoIsStillNoKey) {
  Send("\x1b[1;");
  std::thread rest([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Send("3R");
  });
  std::array<int, 1> column{-1};
  std::string typed;
  EXPECT_EQ(posix::TakeAnswers(ends_[0], -1, column, 20, typed), 0);
  rest.join();
  EXPECT_EQ(column[0], 2);
  EXPECT_EQ(typed, "");
}

TEST_F(AnswersOverPipe, ALateAnswerIsTakenWholeAndAKeyIsLeftAsItIs) {
  // The escape was read already, by the key wait.
  Send("[1;2R");
  std::string typed;
  EXPECT_TRUE(posix::TakeLateAnswer(ends_[0], -1, typed));
  EXPECT_EQ(typed, "");
  // An arrow key: its bytes, and not one more, for the key reader.
  Send("[Als");
  EXPECT_FALSE(posix::TakeLateAnswer(ends_[0], -1, typed));
  EXPECT_EQ(typed, "\x1b[A");
  std::array<char, 8> left{};
  EXPECT_EQ(::read(ends_[0], left.data(), left.size()), 2) << "ls stays for the shell";
}

}  // namespace
}  // namespace platform
