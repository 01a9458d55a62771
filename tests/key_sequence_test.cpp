// SPDX-License-Identifier: MIT
// One key's bytes taken from the real reading path, a pipe read a byte at a time with the key
// wait's per-byte timeout, with type-ahead already queued behind the key.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/key_sequence.h"
#include "platform/posix/key_input.h"

namespace platform {
namespace {

// The terminal's own byte reader, on a pipe, with the key wait's per-byte time.
bool ReadByteWithin(int fd, unsigned char& byte) {
  int error = 0;
  return posix::ReadByte(fd, -1, byte, kKeyByteWaitMs, error) == system::KeyWait::kByte;
}

class KeyOverPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<int, 2> ends{-1, -1};
    ASSERT_EQ(::pipe(ends.data()), 0);
    reader_ = ends[0];
    writer_ = ends[1];
    // As the terminal's key descriptor is: the key's reads never block, their poll waits.
    ASSERT_EQ(::fcntl(reader_, F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(reader_);
    ::close(writer_);
  }

  // Reads the first byte as the key wait does, then the rest of the key; the writer stays
  // open, so a key that wants more waits out the timeout.
  void TakeKey() {
    unsigned char first = 0;
    ASSERT_TRUE(ReadByteWithin(reader_, first)) << "no first byte";
    TakeRestOfKey(first, [this](unsigned char& byte) { return ReadByteWithin(reader_, byte); });
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string Left() {
    std::string left;
    std::array<char, 64> buffer{};
    ssize_t got = 0;
    while ((got = ::read(reader_, buffer.data(), buffer.size())) > 0) {
      left.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return left;
  }

  int reader_ = -1;
  int writer_ = -1;
};

const std::string kEsc = "\x1b";

struct KeyCase {
  const char* name;
  std::string key;
  std::string typeAhead;
};

TEST_F(KeyOverPipe, TakesTheWholeKeyAndLeavesTypeAhead) {
  const std::string ls = "ls\r";
  const KeyCase cases[] = {
      {"plain x", "x", ls},
      {"e acute, 2 bytes", "\xc3\xa9", ls},
      {"euro sign, 3 bytes", "\xe2\x82\xac", ls},
      {"U+1F600, 4 bytes", "\xf0\x9f\x98\x80", ls},
      {"a UTF-8 character then more of them", "\xc3\xa9", "\xc3\xa9\xe2\x82\xac"},
      // Anything within the wait would be taken as Alt with it.
      {"Escape alone", kEsc, ""},
      {"Alt+Escape, rxvt", kEsc + kEsc, ""},
      {"Up", kEsc + "[A", ls},
      {"F5", kEsc + "[15~", ls},
      {"Shift+Up", kEsc + "[1;2A", ls},
      {"Shift+Insert, rxvt, ends at $", kEsc + "[2$", ls},
      {"Alt+Shift+Delete, rxvt", kEsc + kEsc + "[3$", ls},
      // An intermediate byte before the final: xterm's DEC locator report of a button press.
      {"DEC locator report", kEsc + "[2;8;12;5;0&w", ls},
      {"F1, SS3", kEsc + "OP", ls},
      {"Up in application mode", kEsc + "OA", ls},
      {"keypad Enter in application mode", kEsc + "OM", ls},
      {"Shift+F1 with an SS3 parameter", kEsc + "O2P", ls},
      {"F1, Linux console", kEsc + "[[A", ls},
      {"F5, Linux console", kEsc + "[[E", ls},
      {"Alt+Up, rxvt", kEsc + kEsc + "[A", ls},
      {"Alt+F1, rxvt", kEsc + kEsc + "OP", ls},
      {"Alt+x", kEsc + "x", ls},
      {"Alt+[", kEsc + "[", ""},  // ends by the timeout: it could have been a CSI
      {"Alt+e acute", kEsc + "\xc3\xa9", ls},
      {"X10 mouse press", kEsc + "[M" + "\x20\x21\x21", ls},
      {"X10 mouse, far corner", kEsc + "[M" + "\x20\xff\xff", ls},
      // Raw bytes that read as the start of another sequence are still the report's.
      {"X10 mouse release at O, [", kEsc + "[M#O[", ls},
      {"SGR mouse press", kEsc + "[<0;12;5M", ls},
      {"SGR mouse release", kEsc + "[<0;12;5m", ls},
      {"urxvt mouse", kEsc + "[32;12;5M", ls},
      {"a key as type-ahead", "x", kEsc + "[A"},
      {"a key behind a key", kEsc + "[A", kEsc + "[B"},
  };
  for (const KeyCase& each : cases) {
    SCOPED_TRACE(each.name);
    Send(each.key + each.typeAhead);
    TakeKey();
    EXPECT_EQ(Left(), each.typeAhead);
  }
}

TEST_F(KeyOverPipe, KeyCutShortEndsWithinTheByteWait) {
  const std::string cut[] = {kEsc + "[1", kEsc + "[M\x20", "\xe2\x82", kEsc + kEsc + "O"};
  for (const std::string& key : cut) {
    SCOPED_TRACE(testing::PrintToString(key));
    Send(key);
    const auto start = std::chrono::steady_clock::now();
    TakeKey();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_GE(took, std::chrono::milliseconds(kKeyByteWaitMs)) << "it did wait for the rest";
    EXPECT_EQ(Left(), "");
  }
}

}  // namespace
}  // namespace platform
