// SPDX-License-Identifier: MIT
// Key records into key bytes, and the key wait on a console input handle with its wake-up.
#include <array>
#include <string>

#include "platform/system.h"
#include "platform/windows/internal.h"
#include "platform/windows/key_input.h"
#include "platform/windows/text.h"
#include "platform/windows/win32.h"

namespace platform::windows {

namespace {

// Keys that only change what another key gives, or that stand for the break.
bool GivesNoKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    // Ctrl-Break: its control event is the break; taken as a key it could end the wait first.
    case VK_CANCEL:
      return true;
    default:
      return false;
  }
}

// A digit key of the keypad, with Num Lock on or off: off, it gives the editing and arrow
// keys' codes, which the keys of their own block carry with ENHANCED_KEY.
bool IsKeypadDigit(const KeyRecord& record) {
  if (record.virtualKey >= VK_NUMPAD0 && record.virtualKey <= VK_NUMPAD9) {
    return true;
  }
  if ((record.state & ENHANCED_KEY) != 0) {
    return false;
  }
  switch (record.virtualKey) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
      return true;
    default:
      return false;
  }
}

// Auto-reset: one wake-up ends one wait, the one under way or the next.
HANDLE WakeEvent() {
  static HANDLE const event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

// The bytes of the last key that are still to be served.
std::string keyBytes;
std::size_t served = 0;
KeyDecoder decoder;

}  // namespace

bool KeyDecoder::Take(const KeyRecord& record, std::string& bytes) {
  const bool altHeld = (record.state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  // The console gives what it composes on Alt's release: a character that is not on the
  // layout, a paste or what a program wrote into the input (each UTF-16 unit after an Alt
  // down of its own), or what the keypad's digits made while Alt was held.
  if (record.virtualKey == VK_MENU && !record.down) {
    return record.character != 0 && TakeCharacter(record.character, bytes);
  }
  if (!record.down || GivesNoKey(record.virtualKey)) {
    return false;
  }
  if (altHeld && IsKeypadDigit(record)) {
    return false;  // the character, if any, comes when Alt goes up
  }
  const wchar_t character = record.character;
  if (character == 0) {
    // Whatever its codes: wine's console in a terminal gives Home and End with neither.
    highSurrogate_ = 0;
    bytes.assign(1, '\0');
    return true;
  }
  return TakeCharacter(character, bytes);
}

bool KeyDecoder::TakeCharacter(wchar_t character, std::string& bytes) {
  if (IsHighSurrogate(character)) {
    highSurrogate_ = character;  // the character's second half comes in a record of its own
    return false;
  }
  std::wstring units;
  if (IsLowSurrogate(character) && highSurrogate_ != 0) {
    units += highSurrogate_;
  }
  units += character;
  highSurrogate_ = 0;
  bytes = Utf8FromWide(units);
  return true;
}

RecordRead ReadConsoleRecord(void* input, KeyRecord& record) {
  INPUT_RECORD read{};
  DWORD count = 0;
  if (::ReadConsoleInputW(input, &read, 1, &count) == FALSE) {
    return RecordRead::kFailed;
  }
  if (count != 1 || read.EventType != KEY_EVENT) {
    return RecordRead::kOther;
  }
  // The record's unions are the console's own layout, told apart by EventType.
  const KEY_EVENT_RECORD& key = read.Event.KeyEvent;  // NOLINT(*-pro-type-union-access)
  const wchar_t character = key.uChar.UnicodeChar;    // NOLINT(*-pro-type-union-access)
  record = {key.bKeyDown != FALSE, key.wVirtualKeyCode, character, key.dwControlKeyState};
  return RecordRead::kKey;
}

system::KeyWait ReadKeyByte(void* input, unsigned char& byte, int timeoutMs, ReadRecord read) {
  if (served < keyBytes.size()) {
    byte = static_cast<unsigned char>(keyBytes[served++]);
    return system::KeyWait::kByte;
  }
  if (!keyBytes.empty()) {
    // The key's record is used up. Keys arrive as records, never as a terminal's byte
    // sequences, so whatever a recogniser still waits for (after Escape, say) is another key.
    keyBytes.clear();
    served = 0;
    return system::KeyWait::kNothing;
  }
  if (TakeControlC()) {
    byte = 3;
    return system::KeyWait::kByte;
  }
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      const ULONGLONG spent = ::GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeoutMs)) {
        return system::KeyWait::kNothing;
      }
      wait = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - spent);
    }
    const std::array<HANDLE, 2> handles{WakeEvent(), input};
    const DWORD ready = ::WaitForMultipleObjects(2, handles.data(), FALSE, wait);
    if (ready == WAIT_OBJECT_0) {
      if (TakeControlC()) {
        byte = 3;
        return system::KeyWait::kByte;
      }
      return system::KeyWait::kNothing;
    }
    if (ready == WAIT_TIMEOUT) {
      return system::KeyWait::kNothing;
    }
    if (ready != WAIT_OBJECT_0 + 1) {
      return system::KeyWait::kGone;
    }
    KeyRecord record;
    const RecordRead taken = read(input, record);
    if (taken == RecordRead::kFailed) {
      return system::KeyWait::kGone;
    }
    // Mouse, focus, size and menu records are not keys.
    if (taken == RecordRead::kKey && decoder.Take(record, keyBytes)) {
      served = 1;
      byte = static_cast<unsigned char>(keyBytes[0]);
      return system::KeyWait::kByte;
    }
  }
}

void ForgetPendingKeys() {
  keyBytes.clear();
  served = 0;
  decoder = KeyDecoder{};
  (void)TakeControlC();
  (void)::ResetEvent(WakeEvent());
}

}  // namespace platform::windows

namespace platform::system {

void WakeKeyWait() {
  (void)::SetEvent(platform::windows::WakeEvent());
}

}  // namespace platform::system
