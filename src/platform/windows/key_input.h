// SPDX-License-Identifier: MIT
// The key wait on Windows, apart from the console it runs on, so that tests can give it key
// records and any handle to wait on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace platform::windows {

// What one console key record is worth to the key wait.
struct KeyRecord {
  bool down = false;
  std::uint16_t virtualKey = 0;
  wchar_t character = 0;    // 0 when the key gives none
  std::uint32_t state = 0;  // the control keys' state: Alt held, a key outside the keypad
};

// Turns key records into the bytes the portable key wait reads: a character's UTF-8 (a pair of
// surrogates, which arrives in two records, as one character), or one byte 0 for a key that
// gives no character (arrows, function and editing keys, also with no virtual key), which the
// key recogniser takes as a whole key. Key-ups, a modifier or lock key alone and Ctrl-Break's
// own record give nothing; but Alt's release gives the character it carries, which is how the
// console delivers what it composes (a character not on the layout, a paste, Alt with digits
// on the keypad, whose digits are then no keys of their own).
class KeyDecoder {
 public:
  // True when the record completes a key; its bytes are then in `bytes`.
  bool Take(const KeyRecord& record, std::string& bytes);

 private:
  bool TakeCharacter(wchar_t character, std::string& bytes);

  wchar_t highSurrogate_ = 0;
};

// One record taken from the console input: a key record (in `record`), another kind of record
// (mouse, focus, size, menu), or a read that failed.
enum class RecordRead { kKey, kOther, kFailed };
using ReadRecord = RecordRead (*)(void* input, KeyRecord& record);
// ReadConsoleInputW, one record.
RecordRead ReadConsoleRecord(void* input, KeyRecord& record);

// Waits at most timeoutMs (negative: no limit) for one byte of a key from `input`, a console
// input handle (or any waitable handle in tests, with records of their own from `read`), or
// for a wake-up (WakeKeyWait), which gives kNothing. A key's further bytes, and a Ctrl-C that
// came as a control event, are served before anything is read. One record is one key: once
// the bytes of a key's record are served, the next call gives kNothing at once and reads or
// waits for nothing, so a recogniser asking for more (after Escape) leaves the records behind
// it to whoever reads the console next.
system::KeyWait ReadKeyByte(void* input, unsigned char& byte, int timeoutMs,
                            ReadRecord read = ReadConsoleRecord);

// Throws away the bytes of a key still to be served, a Ctrl-C from a control event and
// pending wake-ups.
void ForgetPendingKeys();

// The console's control events, as the system's handler thread passes them: Ctrl-C is a key
// for the key wait, Ctrl-Break the break (which also cuts short a file read that waits), and a
// console closed, a logoff or a shutdown put the modes back. Nonzero when handled.
int HandleControlEvent(unsigned long event);

}  // namespace platform::windows
