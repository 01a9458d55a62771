// SPDX-License-Identifier: MIT
// One key's bytes, told apart from type-ahead: see key_sequence.h for the forms.
#include "platform/key_sequence.h"

namespace platform {

namespace {

constexpr unsigned char kEscape = 0x1B;

// How many continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int ContinuationBytes(unsigned char lead) {
  if ((lead & 0xE0U) == 0xC0U) {
    return 1;
  }
  if ((lead & 0xF0U) == 0xE0U) {
    return 2;
  }
  if ((lead & 0xF8U) == 0xF0U) {
    return 3;
  }
  return 0;
}

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

bool IsParameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}

bool IsIntermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

}  // namespace

KeySequence::KeySequence(unsigned char first) {
  if (first == kEscape) {
    state_ = State::kEscape;
  } else {
    StartCharacter(first);
  }
}

void KeySequence::StartCharacter(unsigned char lead) {
  remaining_ = ContinuationBytes(lead);
  state_ = remaining_ > 0 ? State::kCharacter : State::kWhole;
}

void KeySequence::Take(unsigned char next) {
  switch (state_) {
    case State::kWhole:
      break;
    case State::kCharacter:
      // A stray byte where a continuation belongs: the character is broken, and ends here.
      if (!IsContinuation(next) || --remaining_ == 0) {
        state_ = State::kWhole;
      }
      break;
    case State::kEscape:
      TakeAfterEscape(next);
      break;
    case State::kAltEscape:
      state_ = next == '[' ? State::kCsiStart : next == 'O' ? State::kSs3 : State::kWhole;
      break;
    case State::kCsiStart:
      TakeCsiStart(next);
      break;
    case State::kCsiParameter:
      state_ = InCsi(next);
      break;
    case State::kCsiIntermediate:
      state_ = IsIntermediate(next) ? State::kCsiIntermediate : State::kWhole;
      break;
    case State::kLinuxConsole:
      state_ = State::kWhole;
      break;
    case State::kMouse:
      if (--remaining_ == 0) {
        state_ = State::kWhole;
      }
      break;
    case State::kSs3:
      state_ = IsParameter(next) ? State::kSs3 : State::kWhole;
      break;
  }
}

void KeySequence::TakeAfterEscape(unsigned char next) {
  if (next == '[') {
    state_ = State::kCsiStart;
  } else if (next == 'O') {
    state_ = State::kSs3;
  } else if (next == kEscape) {
    state_ = State::kAltEscape;
  } else {
    StartCharacter(next);  // Alt with a character
  }
}

void KeySequence::TakeCsiStart(unsigned char next) {
  if (next == '[') {
    state_ = State::kLinuxConsole;
  } else if (next == 'M') {
    state_ = State::kMouse;
    remaining_ = 3;
  } else {
    state_ = InCsi(next);
  }
}

KeySequence::State KeySequence::InCsi(unsigned char next) {
  if (next == '$') {
    return State::kWhole;  // rxvt: ESC [ 2 $ is Shift+Insert
  }
  if (IsParameter(next)) {
    return State::kCsiParameter;
  }
  return IsIntermediate(next) ? State::kCsiIntermediate : State::kWhole;
}

}  // namespace platform
