// SPDX-License-Identifier: MIT
// One key's bytes taken from the real reading path, a pipe read a byte at a time with the key
// wait's per-byte timeout, with type-ahead already queued behind the key; what the bytes were
// (a press, a report, a paste), the paste taken to its end, and the per-byte wait on a slow
// line.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <termios.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/key_sequence.h"
#include "platform/posix/internal.h"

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
  KeyKind TakeKey() {
    unsigned char first = 0;
    if (!ReadByteWithin(reader_, first)) {
      ADD_FAILURE() << "no first byte";
      return KeyKind::kPress;
    }
    return TakeRestOfKey(first,
                         [this](unsigned char& byte) { return ReadByteWithin(reader_, byte); });
  }

  void TakePaste(std::size_t limit = kPasteLimit) {
    TakeRestOfPaste([this](unsigned char& byte) { return ReadByteWithin(reader_, byte); }, limit);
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

constexpr KeyKind kPress = KeyKind::kPress;
constexpr KeyKind kReport = KeyKind::kReport;

struct KeyCase {
  const char* name;
  std::string key;
  std::string typeAhead;
  KeyKind kind = kPress;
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
      {"DEC locator report", kEsc + "[2;8;12;5;0&w", ls, kReport},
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
      {"X10 mouse press", kEsc + "[M" + "\x20\x21\x21", ls, kReport},
      {"X10 mouse, far corner", kEsc + "[M" + "\x20\xff\xff", ls, kReport},
      // Raw bytes that read as the start of another sequence are still the report's.
      {"X10 mouse release at O, [", kEsc + "[M#O[", ls, kReport},
      {"X10 mouse, a raw byte like a UTF-8 lead", kEsc + "[M" + "\x20\xc3\x21", ls, kReport},
      // The UTF-8 form (mode 1005): a coordinate of 96 or more takes two bytes.
      {"X10 mouse in UTF-8, column 96, row 192", kEsc + "[M" + "\x20\xc2\x80\xc3\xa0", ls, kReport},
      {"X10 mouse in UTF-8, a wheel with modifiers", kEsc + "[M" + "\xc2\x80\x21\xc2\x81", ls,
       kReport},
      {"SGR mouse press", kEsc + "[<0;12;5M", ls, kReport},
      {"SGR mouse release", kEsc + "[<0;12;5m", ls, kReport},
      {"SGR mouse wheel, a report behind it", kEsc + "[<64;1;1M", kEsc + "[<65;1;1M", kReport},
      {"urxvt mouse", kEsc + "[32;12;5M", ls, kReport},
      {"focus in", kEsc + "[I", ls, kReport},
      {"focus out", kEsc + "[O", ls, kReport},
      // Keys in the form that reports releases (kitty's): code ; modifiers : event.
      {"kitty a, press", kEsc + "[97u", ls},
      {"kitty a, press as event 1", kEsc + "[97;1:1u", ls},
      {"kitty a, repeat", kEsc + "[97;1:2u", ls, kReport},
      {"kitty a, release", kEsc + "[97;1:3u", ls, kReport},
      {"kitty Shift+a, release, with its text", kEsc + "[97:65;2:3;65u", ls, kReport},
      {"kitty Up, release", kEsc + "[1;1:3A", ls, kReport},
      {"kitty F5, release", kEsc + "[15;1:3~", ls, kReport},
      // Its mode that reports every key sends modifier and lock keys on their own too.
      {"kitty left Shift alone", kEsc + "[57441;2u", ls, kReport},
      {"kitty Caps Lock alone", kEsc + "[57358;1u", ls, kReport},
      {"kitty Num Lock alone, its lock on", kEsc + "[57360;129u", ls, kReport},
      {"kitty right Control alone, as event 1", kEsc + "[57448;5:1u", ls, kReport},
      {"kitty level 5 shift alone, no modifiers given", kEsc + "[57454u", ls, kReport},
      {"kitty Menu, a press", kEsc + "[57363u", ls},
      {"kitty Mute, a press", kEsc + "[57440;1u", ls},
      {"kitty Shift+a, with its text", kEsc + "[97:65;2;65u", ls},
      {"Ctrl+Up, a press", kEsc + "[1;5A", ls},
      {"F5 with Shift+Ctrl+Alt, a press", kEsc + "[15;8~", ls},
      // Presses that a report's form could be mistaken for.
      {"Alt with a focus-like key, rxvt", kEsc + kEsc + "[I", ls},
      {"Alt+O", kEsc + "O", ""},
      {"the start of a bracketed paste", kEsc + "[200~", "pasted", KeyKind::kPaste},
      {"a key as type-ahead", "x", kEsc + "[A"},
      {"a key behind a key", kEsc + "[A", kEsc + "[B"},
  };
  for (const KeyCase& each : cases) {
    SCOPED_TRACE(each.name);
    Send(each.key + each.typeAhead);
    EXPECT_EQ(TakeKey(), each.kind);
    EXPECT_EQ(Left(), each.typeAhead);
  }
}

// A mouse report whose bytes stop coming is still no key.
TEST_F(KeyOverPipe, ReportCutShortIsStillAReport) {
  const std::string cut[] = {kEsc + "[M\x20", kEsc + "[<0;12"};
  for (const std::string& report : cut) {
    SCOPED_TRACE(testing::PrintToString(report));
    Send(report);
    EXPECT_EQ(TakeKey(), kReport);
    EXPECT_EQ(Left(), "");
  }
}

TEST_F(KeyOverPipe, APasteIsTakenToItsEndMarkerAndNoFurther) {
  const std::string end = kEsc + "[201~";
  const KeyCase cases[] = {
      {"two lines", "echo one\recho two\r" + end, "ls\r"},
      {"escapes and a broken marker inside", kEsc + "[A" + kEsc + "[20" + kEsc + "[2011~x" + end,
       "ls\r"},
      {"an ESC just before the marker", kEsc + end, "x"},
      {"empty", end, kEsc + "[201~"},
      {"far past a kibibyte", std::string(32 * 1024, 'p') + end, "ls\r"},
      {"no end marker: over when the bytes pause", "echo one\r", ""},
  };
  for (const KeyCase& each : cases) {
    SCOPED_TRACE(each.name);
    Send(kEsc + "[200~" + each.key + each.typeAhead);
    ASSERT_EQ(TakeKey(), KeyKind::kPaste);
    TakePaste();
    EXPECT_EQ(Left(), each.typeAhead);
  }
}

TEST_F(KeyOverPipe, APasteOverTheLimitLeavesTheRest) {
  Send("0123456789" + kEsc + "[201~");
  TakePaste(4);
  EXPECT_EQ(Left(), "456789" + kEsc + "[201~");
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

TEST(KeyByteWait, AFewByteTimesOnASlowLineAndNeverLessThanTheLeast) {
  // bits per second, and the wait it must at least be besides the least
  const std::pair<speed_t, long> speeds[] = {{B50, 50},     {B110, 110},   {B300, 300},
                                             {B1200, 1200}, {B9600, 9600}, {B38400, 38400}};
  for (const auto& [code, bits] : speeds) {
    SCOPED_TRACE(bits);
    termios modes{};
    ASSERT_EQ(::cfsetispeed(&modes, code), 0);
    ASSERT_EQ(::cfsetospeed(&modes, code), 0);
    EXPECT_EQ(posix::BitsPerSecond(modes), bits);
    const int wait = KeyByteWaitMs(posix::BitsPerSecond(modes));
    EXPECT_GE(wait, kKeyByteWaitMs);
    // A byte of ten bits takes 10,000 / bits ms; a few of them must fit in the wait.
    EXPECT_GE(wait * bits, 4 * 10'000) << "fewer than four byte-times";
    if (bits >= 9600) {
      EXPECT_EQ(wait, kKeyByteWaitMs) << "Escape alone waits no longer on a fast line";
    }
  }
  // An input speed of 0 is the output speed; a hung-up line (B0) and a speed above the known
  // ones wait the least.
  termios modes{};
  ASSERT_EQ(::cfsetospeed(&modes, B300), 0);
  ASSERT_EQ(::cfsetispeed(&modes, B0), 0);
  EXPECT_EQ(posix::BitsPerSecond(modes), 300);
  ASSERT_EQ(::cfsetospeed(&modes, B0), 0);
  EXPECT_EQ(KeyByteWaitMs(posix::BitsPerSecond(modes)), kKeyByteWaitMs);
  ASSERT_EQ(::cfsetospeed(&modes, B115200), 0);
  ASSERT_EQ(::cfsetispeed(&modes, B115200), 0);
  EXPECT_EQ(KeyByteWaitMs(posix::BitsPerSecond(modes)), kKeyByteWaitMs);
}

}  // namespace
}  // namespace platform
