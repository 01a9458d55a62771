// SPDX-License-Identifier: MIT
// The key wait on Windows: key records into the bytes of one key, and the wait's wake-ups from
// the console's control events, called in-process as the system's handler thread calls them
// (wine delivers no Ctrl-Break at all).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/end_run.h"
#include "platform/key_sequence.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/windows/key_input.h"
#include "platform/windows/win32.h"

namespace platform::windows {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct RecordCase {
  const char* what;
  KeyRecord record;
  bool key;
  std::string bytes;
};

TEST(KeyDecoder, OneRecordGivesOneWholeKeyOrNothing) {
  const RecordCase cases[] = {
      {"a letter", {true, 'A', L'a'}, true, "a"},
      {"its key-up", {false, 'A', L'a'}, false, ""},
      {"Enter", {true, VK_RETURN, L'\r'}, true, "\r"},
      {"Ctrl-C as a record", {true, 'C', L'\x03'}, true, "\x03"},
      {"a character with no key, as wine and non-Latin layouts send",
       {true, 0, L'\x0436'},
       true,
       "\xD0\xB6"},
      {"Up", {true, VK_UP, 0}, true, std::string(1, '\0')},
      {"F5", {true, VK_F5, 0}, true, std::string(1, '\0')},
      {"Page Down", {true, VK_NEXT, 0}, true, std::string(1, '\0')},
      {"Insert", {true, VK_INSERT, 0}, true, std::string(1, '\0')},
      {"Shift alone", {true, VK_SHIFT, 0}, false, ""},
      {"right Ctrl alone", {true, VK_RCONTROL, 0}, false, ""},
      {"Alt alone", {true, VK_MENU, 0}, false, ""},
      {"the Windows key alone", {true, VK_LWIN, 0}, false, ""},
      {"Caps Lock", {true, VK_CAPITAL, 0}, false, ""},
      {"Num Lock", {true, VK_NUMLOCK, 0}, false, ""},
      {"Scroll Lock", {true, VK_SCROLL, 0}, false, ""},
      {"Ctrl-Break's own record: the break is its control event", {true, VK_CANCEL, 0}, false, ""},
      {"a key with neither code, as Home and End come from wine in a terminal",
       {true, 0, 0},
       true,
       std::string(1, '\0')},
  };
  for (const RecordCase& each : cases) {
    KeyDecoder decoder;
    std::string bytes;
    EXPECT_EQ(decoder.Take(each.record, bytes), each.key) << each.what;
    if (!each.key) {
      continue;
    }
    EXPECT_EQ(bytes, each.bytes) << each.what;
    // The recogniser takes exactly these bytes as one key: none fewer, none more.
    KeySequence sequence(static_cast<unsigned char>(bytes[0]));
    for (std::size_t at = 1; at < bytes.size(); ++at) {
      ASSERT_TRUE(sequence.WantsMore()) << each.what;
      sequence.Take(static_cast<unsigned char>(bytes[at]));
    }
    EXPECT_FALSE(sequence.WantsMore()) << each.what;
  }
}

TEST(KeyDecoder, ACharacterInTwoRecordsIsOneKey) {
  KeyDecoder decoder;
  std::string bytes;
  EXPECT_FALSE(decoder.Take({true, 0, L'\xD83D'}, bytes));
  EXPECT_FALSE(decoder.Take({false, 0, L'\xD83D'}, bytes));
  ASSERT_TRUE(decoder.Take({true, 0, L'\xDE00'}, bytes));
  EXPECT_EQ(bytes, "\xF0\x9F\x98\x80");
}

constexpr std::uint32_t kAlt = LEFT_ALT_PRESSED;

KeyRecord Alt(bool down, wchar_t character = 0) {
  return {down, VK_MENU, character, down ? kAlt : 0};
}

// A key of the keypad pressed and released with Alt held, as the console gives it while it
// composes a character from the digits.
std::vector<KeyRecord> AltPad(std::uint16_t virtualKey) {
  return {{true, virtualKey, 0, kAlt}, {false, virtualKey, 0, kAlt}};
}

// Records as the console gives them for what it composes: a character on Alt's release (one
// that is not on the layout, a paste, a program writing characters), Alt with keypad digits.
TEST(KeyDecoder, ACharacterTheConsoleComposesIsOneKeyWhenAltGoesUp) {
  const auto join = [](std::initializer_list<std::vector<KeyRecord>> parts) {
    std::vector<KeyRecord> all;
    for (const auto& part : parts) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  const struct {
    const char* what;
    std::vector<KeyRecord> records;
    std::vector<std::string> keys;
  } cases[] = {
      {"a character on Alt's release", {Alt(true), Alt(false, L'\x2713')}, {"\xE2\x9C\x93"}},
      {"a character outside the first plane, in two such pairs",
       {Alt(true), Alt(false, L'\xD83D'), Alt(true), Alt(false, L'\xDE00')},
       {"\xF0\x9F\x98\x80"}},
      {"Alt+0233 on the keypad",
       join({{Alt(true)},
             AltPad(VK_NUMPAD0),
             AltPad(VK_NUMPAD2),
             AltPad(VK_NUMPAD3),
             AltPad(VK_NUMPAD3),
             {Alt(false, L'\x00E9')}}),
       {"\xC3\xA9"}},
      {"Alt+0233 on the keypad with Num Lock off: its Insert, Down and Page Down",
       join({{Alt(true)},
             AltPad(VK_INSERT),
             AltPad(VK_DOWN),
             AltPad(VK_NEXT),
             AltPad(VK_NEXT),
             {Alt(false, L'\x00E9')}}),
       {"\xC3\xA9"}},
      {"Alt held since before the wait, then 6 5 on the keypad",
       join({AltPad(VK_NUMPAD6), AltPad(VK_NUMPAD5), {Alt(false, L'A')}}),
       {"A"}},
      {"keypad digits with Alt that compose nothing",
       join({{Alt(true)}, AltPad(VK_NUMPAD0), {Alt(false)}}),
       {}},
      {"Alt+x: the key, and Alt's release after it nothing",
       {Alt(true), {true, 'X', L'x', kAlt}, {false, 'X', L'x', kAlt}, Alt(false)},
       {"x"}},
      {"Alt with the arrow keys' own Down, which is no keypad digit",
       {Alt(true), {true, VK_DOWN, 0, kAlt | ENHANCED_KEY}, Alt(false)},
       {std::string(1, '\0')}},
      {"a keypad digit without Alt", {{true, VK_NUMPAD2, L'2'}, {false, VK_NUMPAD2, L'2'}}, {"2"}},
      {"another key's release with its character", {{false, 'A', L'a'}}, {}},
  };
  for (const auto& each : cases) {
    KeyDecoder decoder;
    std::vector<std::string> keys;
    for (const KeyRecord& record : each.records) {
      std::string bytes;
      if (decoder.Take(record, bytes)) {
        keys.push_back(bytes);
      }
    }
    EXPECT_EQ(keys, each.keys) << each.what;
  }
}

// A stand-in for the console input: records in a queue, and an event set while it has any.
std::deque<KeyRecord> queued;
HANDLE queueReady = nullptr;

RecordRead ReadQueued(void* /*input*/, KeyRecord& record) {
  record = queued.front();
  queued.pop_front();
  if (queued.empty()) {
    ::ResetEvent(queueReady);
  }
  return RecordRead::kKey;
}

KeyRecord Down(wchar_t character, std::uint16_t virtualKey = 0) {
  return {true, virtualKey, character};
}

// The key wait as the portable console runs it: the first byte with no limit, then the rest of
// the key as the recogniser asks for it, each with the per-byte wait.
std::string ReadOneKey(HANDLE input) {
  unsigned char first = 0;
  if (ReadKeyByte(input, first, -1, ReadQueued) != system::KeyWait::kByte) {
    return "(no key)";
  }
  std::string key(1, static_cast<char>(first));
  TakeRestOfKey(first, [&](unsigned char& byte) {
    if (ReadKeyByte(input, byte, kKeyByteWaitMs, ReadQueued) != system::KeyWait::kByte) {
      return false;
    }
    key += static_cast<char>(byte);
    return true;
  });
  return key;
}

TEST(KeyRecords, OneKeyIsOneRecordAndWhatFollowsItStaysInTheInput) {
  constexpr std::uint16_t kOem4 = 0xDB;  // the [ key, which with Ctrl gives ESC
  const struct {
    const char* what;
    std::vector<KeyRecord> records;
    std::string key;
    std::size_t left;
  } cases[] = {
      {"Escape, then d i", {Down(L'\x1B', VK_ESCAPE), Down(L'd'), Down(L'i')}, "\x1B", 2},
      {"Escape with its key-up, then d",
       {Down(L'\x1B', VK_ESCAPE), {false, VK_ESCAPE, L'\x1B'}, Down(L'd'), {false, 'D', L'd'}},
       "\x1B",
       3},
      {"Escape, then what a terminal would send for Alt with a key",
       {Down(L'\x1B', VK_ESCAPE), Down(L'\x1B', VK_ESCAPE), Down(L'['), Down(L'1'), Down(L';'),
        Down(L'd')},
       "\x1B",
       5},
      {"Ctrl-[, then d", {Down(L'\x1B', kOem4), Down(L'd')}, "\x1B", 1},
      {"Escape alone", {Down(L'\x1B', VK_ESCAPE)}, "\x1B", 0},
      {"a two-byte character, then x", {Down(L'\x00E9'), Down(L'x')}, "\xC3\xA9", 1},
      {"a character in two records, then x",
       {Down(L'\xD83D'), Down(L'\xDE00'), Down(L'x')},
       "\xF0\x9F\x98\x80",
       1},
      {"Up, then Escape", {Down(0, VK_UP), Down(L'\x1B', VK_ESCAPE)}, std::string(1, '\0'), 1},
      {"Shift alone, then a", {Down(0, VK_SHIFT), Down(L'a')}, "a", 0},
      {"a character on Alt's release, then x",
       {Alt(true), Alt(false, L'\x2713'), Down(L'x')},
       "\xE2\x9C\x93",
       1},
      {"Alt+233 on the keypad, then x",
       {Alt(true),
        {true, VK_NUMPAD2, 0, kAlt},
        {false, VK_NUMPAD2, 0, kAlt},
        {true, VK_NUMPAD3, 0, kAlt},
        {true, VK_NUMPAD3, 0, kAlt},
        Alt(false, L'\x00E9'),
        Down(L'x')},
       "\xC3\xA9",
       1},
  };
  queueReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(queueReady, nullptr);
  for (const auto& each : cases) {
    ForgetPendingKeys();
    queued.assign(each.records.begin(), each.records.end());
    ::SetEvent(queueReady);
    const auto start = steady_clock::now();
    EXPECT_EQ(ReadOneKey(queueReady), each.key) << each.what;
    EXPECT_EQ(queued.size(), each.left) << each.what;
    // Nothing is waited for either: the key's end is its record's, not a timeout.
    EXPECT_LT(steady_clock::now() - start, milliseconds(kKeyByteWaitMs)) << each.what;
  }
  ForgetPendingKeys();
  ::CloseHandle(queueReady);
}

// The wait on a stand-in for the console input that never has a record.
class KeyWait : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(input_, nullptr);
    ForgetPendingKeys();
    UseHeadlessConsole(80, 25);
  }
  void TearDown() override {
    ForgetPendingKeys();
    ::CloseHandle(input_);
  }

  // A wait with no limit on a thread of its own, and an event from the handler while it waits.
  std::pair<system::KeyWait, unsigned char> WaitThrough(unsigned long event) {
    auto wait = std::async(std::launch::async, [this] {
      unsigned char byte = 0xFF;
      const system::KeyWait result = ReadKeyByte(input_, byte, -1);
      return std::make_pair(result, byte);
    });
    EXPECT_EQ(wait.wait_for(milliseconds(100)), std::future_status::timeout) << "did not wait";
    EXPECT_NE(HandleControlEvent(event), 0);
    EXPECT_EQ(wait.wait_for(std::chrono::seconds(2)), std::future_status::ready)
        << "the handler did not wake the wait";
    return wait.get();
  }

  HANDLE input_ = nullptr;
};

TEST_F(KeyWait, EndsAfterItsTimeWithNothing) {
  unsigned char byte = 0;
  const auto start = steady_clock::now();
  EXPECT_EQ(ReadKeyByte(input_, byte, 60), system::KeyWait::kNothing);
  EXPECT_GE(steady_clock::now() - start, milliseconds(50));
}

TEST_F(KeyWait, AWakeUpBeforeTheWaitEndsTheNextOne) {
  system::WakeKeyWait();
  unsigned char byte = 0;
  EXPECT_EQ(ReadKeyByte(input_, byte, -1), system::KeyWait::kNothing);
  EXPECT_EQ(ReadKeyByte(input_, byte, 20), system::KeyWait::kNothing) << "one wake-up, one wait";
}

TEST_F(KeyWait, CtrlCFromTheHandlerIsTheKeyWithCode3) {
  const auto [result, byte] = WaitThrough(CTRL_C_EVENT);
  EXPECT_EQ(result, system::KeyWait::kByte);
  EXPECT_EQ(byte, 3);
  EXPECT_FALSE(BreakPending());
  // A Ctrl-C that came before the wait is kept for it, like any key typed ahead.
  EXPECT_NE(HandleControlEvent(CTRL_C_EVENT), 0);
  unsigned char ahead = 0;
  EXPECT_EQ(ReadKeyByte(input_, ahead, 0), system::KeyWait::kByte);
  EXPECT_EQ(ahead, 3);
}

TEST_F(KeyWait, CtrlBreakFromTheHandlerWakesTheWaitAsTheBreak) {
  const auto [result, byte] = WaitThrough(CTRL_BREAK_EVENT);
  EXPECT_EQ(result, system::KeyWait::kNothing);
  ASSERT_TRUE(BreakPending());
  try {
    ActOnBreak();
    ADD_FAILURE() << "the break did not end the run";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 255);
  }
  EXPECT_EQ(ConsoleScreen().RowText(1), "^C");
  EXPECT_FALSE(BreakPending());
}

TEST_F(KeyWait, DiscardedKeysLeaveNoCtrlCAndNoWakeUp) {
  EXPECT_NE(HandleControlEvent(CTRL_C_EVENT), 0);
  ForgetPendingKeys();
  unsigned char byte = 0;
  EXPECT_EQ(ReadKeyByte(input_, byte, 30), system::KeyWait::kNothing);
}

// A break while the tool's thread is blocked in a file read: a pipe whose writer sends nothing.
TEST(BreakInARead, CancelsTheReadAndEndsTheRunWithStatus255) {
  system::PrepareProcess();  // installs the control handler, which cancels the blocked read
  UseHeadlessConsole(80, 25);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(::CreatePipe(&reader, &writer, nullptr, 0), FALSE);
  std::atomic<bool> returned{false};
  std::thread breaker([&] {
    std::this_thread::sleep_for(milliseconds(200));
    HandleControlEvent(CTRL_BREAK_EVENT);
    // A read the break failed to cancel ends when its writer closes, so the test fails rather
    // than hangs.
    for (int waited = 0; waited < 300 && !returned.load(); ++waited) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    ::CloseHandle(writer);
  });
  BlockFile file{reinterpret_cast<std::intptr_t>(reader)};
  std::array<std::uint8_t, 512> buffer{};
  const auto start = steady_clock::now();
  int status = -1;
  try {
    (void)ReadBlock(file, buffer);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  returned.store(true);
  breaker.join();
  EXPECT_EQ(status, 255);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(ConsoleScreen().RowText(1), "^C");
  ::CloseHandle(reader);
}

}  // namespace
}  // namespace platform::windows
