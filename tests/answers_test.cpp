// SPDX-License-Identifier: MIT
// The conversation with the terminal over a pipe, the real reading path: the questions asked
// once, the answers taken from among the keys typed around them in any form and at any pace,
// and the bounded wait for answers that do not come.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/char_width.h"
#include "platform/posix/internal.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint32_t kZhe = 0x0416;       // Ж, East Asian ambiguous
constexpr std::uint32_t kHexagram = 0x4DC0;  // two columns in the C library, one in the table

class Answers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(ends_.data()), 0);
    ASSERT_EQ(::fcntl(ends_[0], F_SETFL, O_NONBLOCK), 0);
    conversation_.Attach(ends_[0], -1, kKeyByteWaitMs);
  }
  void TearDown() override {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Asks about Ж and the hexagram; returns what would go to the terminal.
  std::string Ask() {
    questions_ = {{kZhe, "\u0416", false, CharWidth::One},
                  {kHexagram, "\u4dc0", false, CharWidth::One}};
    std::string out;
    conversation_.Ask(questions_, out);
    return out;
  }
  // The key bytes the key wait gets until nothing more comes.
  std::string Keys() {
    std::string keys;
    for (int idle = 0; idle < 2;) {
      unsigned char byte = 0;
      int error = 0;
      if (conversation_.NextKeyByte(byte, 20, error) == system::KeyWait::kByte) {
        keys.push_back(static_cast<char>(byte));
        idle = 0;
      } else {
        ++idle;
      }
    }
    return keys;
  }
  std::string Reported(std::uint32_t point) const {
    CharWidth width{};
    if (!conversation_.Widths().Find(point, width)) {
      return "none";
    }
    return width == CharWidth::One ? "one" : width == CharWidth::Two ? "two" : "other";
  }
  // Await, failing the test (and ending it) when it does not return in time of its own.
  void AwaitWithin(int boundMs, milliseconds limit) {
    auto wait = std::async(std::launch::async, [&] { conversation_.Await(boundMs); });
    if (wait.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "the bounded wait did not end";
      std::_Exit(1);
    }
  }

  std::array<int, 2> ends_{-1, -1};
  posix::Conversation conversation_;
  std::vector<Screen::Question> questions_;
};

TEST_F(Answers, AskedOnceEachClosedByTheAttributes) {
  EXPECT_EQ(Ask(), "\x1b[H\u0416\x1b[6n\x1b[H\u4dc0\x1b[6n\x1b[c");
  EXPECT_TRUE(conversation_.Expecting());
  EXPECT_FALSE(conversation_.HasNew(questions_));
  std::string again;
  conversation_.Ask(questions_, again);
  EXPECT_EQ(again, "") << "nothing is asked twice";
}

TEST_F(Answers, TakenFromAmongTypedKeys) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* zhe;
    const char* hexagram;
    const char* keys;
    bool expecting;
  };
  const Case cases[] = {
      {"both", "\x1b[1;2R\x1b[1;3R\x1b[?62;22c", "one", "two", "", false},
      {"keys around them", "x\x1b[1;3Ry\x1b[1;2R\x1b[?1;2cz", "two", "one", "xyz", false},
      {"an arrow key first", "\x1b[A\x1b[1;3R", "two", "none", "\x1b[A", true},
      {"Esc first", "\x1b\x1b[1;3R", "none", "none", "\x1b\x1b[1;3R", true},
      {"off the row", "\x1b[2;5R", "other", "none", "", true},
      {"8-bit controls",
       "\x9b"
       "1;3R\x9b?62c",
       "two", "none", "", false},
      {"the attributes say the rest is not coming", "\x1b[1;2R\x1b[?6c", "one", "none", "", false},
      {"a key like an answer, once none is expected", "\x1b[?6c\x1b[1;2R", "none", "none",
       "\x1b[1;2R", false},
      {"a key like an answer, once only the attributes are", "\x1b[1;2R\x1b[1;3R\x1b[1;2R\x1b[?6c",
       "one", "two", "\x1b[1;2R", false},
      {"no answer", "\x1b[1;2~\x1b[1;R", "none", "none", "\x1b[1;2~\x1b[1;R", true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    conversation_ = {};
    conversation_.Attach(ends_[0], -1, kKeyByteWaitMs);
    Ask();
    Send(each.bytes);
    EXPECT_EQ(Keys(), each.keys);
    EXPECT_EQ(Reported(kZhe), each.zhe);
    EXPECT_EQ(Reported(kHexagram), each.hexagram);
    EXPECT_EQ(conversation_.Expecting(), each.expecting);
  }
}

TEST_F(Answers, AnAnswerSlowerThanAKeyOnASlowLineIsStillOne) {
  conversation_.Attach(ends_[0], -1, KeyByteWaitMs(300));  // 300 bits per second
  Ask();
  Send("\x1b[1;");
  std::thread rest([this] {
    std::this_thread::sleep_for(milliseconds(2 * kKeyByteWaitMs));
    Send("3R");
  });
  unsigned char byte = 0;
  int error = 0;
  EXPECT_EQ(conversation_.NextKeyByte(byte, 20, error), system::KeyWait::kNothing);
  rest.join();
  EXPECT_EQ(Reported(kZhe), "two");
  EXPECT_FALSE(conversation_.HoldsKeys());
}

TEST_F(Answers, AnAnswerALinkDeliversInPiecesIsStillOne) {
  for (const std::string cut : {"\x1b", "\x1b[1;"}) {
    SCOPED_TRACE(cut.substr(1));
    conversation_ = {};
    conversation_.Attach(ends_[0], -1, kKeyByteWaitMs);
    Ask();
    Send(cut);
    std::thread rest([this, cut] {
      std::this_thread::sleep_for(milliseconds(4 * kKeyByteWaitMs));
      Send(std::string("\x1b[1;3R").substr(cut.size()));
    });
    unsigned char byte = 0;
    int error = 0;
    EXPECT_EQ(conversation_.NextKeyByte(byte, 20, error), system::KeyWait::kNothing);
    rest.join();
    EXPECT_EQ(Reported(kZhe), "two");
    EXPECT_FALSE(conversation_.HoldsKeys());
  }
}

TEST_F(Answers, TheWaitBeforeTheEndTakesLateAnswersAndKeepsTheKeys) {
  Ask();
  std::thread late([this] {
    Send("x");
    std::this_thread::sleep_for(milliseconds(100));
    Send("\x1b[1;3Rls\x1b[1;2R\r\x1b[?6c");
  });
  const Clock::time_point started = Clock::now();
  AwaitWithin(1000, milliseconds(5000));
  late.join();
  EXPECT_LT(Clock::now() - started, milliseconds(900)) << "the attributes end the wait";
  EXPECT_FALSE(conversation_.Expecting());
  EXPECT_EQ(Reported(kHexagram), "one");
  EXPECT_EQ(conversation_.TakeKeys(), "xls\r");
}

TEST_F(Answers, ATerminalThatAnswersNothingIsWaitedForOnce) {
  Ask();
  Send("q");
  const Clock::time_point started = Clock::now();
  AwaitWithin(200, milliseconds(5000));
  const auto waited = Clock::now() - started;
  EXPECT_GE(waited, milliseconds(150));
  EXPECT_LT(waited, milliseconds(1000));
  EXPECT_FALSE(conversation_.Expecting());
  const Clock::time_point again = Clock::now();
  AwaitWithin(200, milliseconds(5000));
  EXPECT_LT(Clock::now() - again, milliseconds(50)) << "waited for again";
  // What comes afterwards is keys, and what was typed is still there, with what follows it.
  Send("\x1b[1;2Rs");
  EXPECT_EQ(conversation_.TakeKeys(), "q\x1b[1;2Rs");
}

}  // namespace
}  // namespace platform
