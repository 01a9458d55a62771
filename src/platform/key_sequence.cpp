// SPDX-License-Identifier: MIT
// One key's bytes, told apart from type-ahead: see key_sequence.h for the forms.
#include "platform/key_sequence.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace platform {

namespace {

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

// The keyboard protocol's codes of the lock keys (Caps, Scroll, Num) and of the modifier keys
// (left and right Shift, Control, Alt, Super, Hyper, Meta, then AltGr and the level 5 shift).
// The codes between them (Print Screen, Pause, Menu, F13 and up, the keypad, the media keys)
// are presses.
constexpr int kFirstLockKey = 57358;
constexpr int kLastLockKey = 57360;
constexpr int kFirstModifierKey = 57441;
constexpr int kLastModifierKey = 57454;

bool IsModifierOrLockKey(std::string_view code) {
  int key = 0;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), key);
  if (error != std::errc{} || end != code.data() + code.size()) {
    return false;
  }
  return (key >= kFirstLockKey && key <= kLastLockKey) ||
         (key >= kFirstModifierKey && key <= kLastModifierKey);
}

}  // namespace

KeySequence::KeySequence(unsigned char first) {
  if (first == kEscape) {
    state_ = State::kEscape;
  } else if (first == kCsi8Bit) {
    state_ = State::kCsiStart;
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
      alt_ = true;
      state_ = next == '[' ? State::kCsiStart : next == 'O' ? State::kSs3 : State::kWhole;
      break;
    case State::kCsiStart:
      TakeCsiStart(next);
      break;
    case State::kCsiParameter:
    case State::kCsiIntermediate:
      TakeInCsi(next);
      break;
    case State::kLinuxConsole:
      state_ = State::kWhole;
      break;
    case State::kMouse:
      TakeInMouseReport(next);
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
    mouse_ = true;
    remaining_ = 3;
  } else {
    state_ = State::kCsiParameter;
    TakeInCsi(next);
  }
}

void KeySequence::TakeInMouseReport(unsigned char next) {
  // A byte that is no continuation starts the next character: the one before was a raw byte
  // of the X10 form that looks like a UTF-8 lead byte. After the last character such a byte is
  // taken too, since it could not be told from a continuation before it came.
  if (continuations_ > 0 && IsContinuation(next)) {
    --continuations_;
  } else if (remaining_ > 0) {
    continuations_ = ContinuationBytes(next);
    --remaining_;
  } else {
    continuations_ = 0;
  }
  if (remaining_ == 0 && continuations_ == 0) {
    state_ = State::kWhole;
  }
}

void KeySequence::TakeInCsi(unsigned char next) {
  const bool inParameters = state_ == State::kCsiParameter;
  // rxvt's shifted keys end at '$' (ESC [ 2 $ is Shift+Insert), after parameters only.
  const bool rxvtEnd = next == '$' && inParameters;
  if (IsParameter(next) && inParameters) {
    if (parameterCount_ < parameters_.size()) {
      parameters_[parameterCount_++] = static_cast<char>(next);
    } else {
      parametersCut_ = true;
    }
  } else if (IsIntermediate(next) && !rxvtEnd) {
    intermediate_ = next;
    state_ = State::kCsiIntermediate;
  } else {
    final_ = next;
    state_ = State::kWhole;
  }
}

KeyKind KeySequence::Kind() const {
  const std::string_view parameters(parameters_.data(), parameterCount_);
  if (alt_) {
    return KeyKind::kPress;
  }
  if (mouse_ || parameters.starts_with('<')) {
    return KeyKind::kReport;  // a mouse report, also one cut short
  }
  return state_ == State::kWhole && final_ != 0 ? CsiKind() : KeyKind::kPress;
}

KeyKind KeySequence::CsiKind() const {
  const std::string_view parameters(parameters_.data(), parameterCount_);
  if (parametersCut_) {
    return KeyKind::kPress;  // longer than any report or marker
  }
  const bool privateForm = !parameters.empty() && parameters.front() >= '<';
  if (intermediate_ == '&' && final_ == 'w') {
    return KeyKind::kReport;  // the DEC locator's report of a button
  }
  if (intermediate_ == 0 && final_ == 'c' && parameters.starts_with('?')) {
    return KeyKind::kReport;  // the device's attributes, which a key never sends
  }
  if (intermediate_ != 0 || privateForm) {
    return KeyKind::kPress;
  }
  if ((final_ == 'I' || final_ == 'O') && parameters.empty()) {
    return KeyKind::kReport;  // focus in, focus out
  }
  if (final_ == 'M' && std::count(parameters.begin(), parameters.end(), ';') == 2) {
    return KeyKind::kReport;  // urxvt's mouse report: button ; column ; row
  }
  if (final_ == '~' && parameters == "200") {
    return KeyKind::kPaste;
  }
  // The keyboard protocol's event type is a sub-parameter of the second parameter, the
  // modifiers: code ; modifiers : event.
  const std::size_t second = parameters.find(';');
  if (second != std::string_view::npos) {
    const std::string_view rest = parameters.substr(second + 1);
    const std::string_view modifiers = rest.substr(0, rest.find(';'));
    const std::size_t event = modifiers.find(':');
    if (event != std::string_view::npos) {
      const std::string_view type = modifiers.substr(event + 1);
      if (type == "2" || type == "3") {
        return KeyKind::kReport;  // a repeat or a release
      }
    }
  }
  // The key's code comes first, before its alternate codes (code : shifted : base).
  if (final_ == 'u' && IsModifierOrLockKey(parameters.substr(0, parameters.find_first_of(":;")))) {
    return KeyKind::kReport;  // a modifier or lock key pressed on its own
  }
  return KeyKind::kPress;
}

bool KeySequence::MayBecomeAnswer() const {
  if (alt_ || mouse_ || parametersCut_ || intermediate_ != 0) {
    return false;
  }
  if (state_ == State::kEscape || state_ == State::kCsiStart) {
    return true;
  }
  std::string_view parameters(parameters_.data(), parameterCount_);
  if (parameters.starts_with('?')) {
    parameters.remove_prefix(1);
  }
  return state_ == State::kCsiParameter &&
         parameters.find_first_not_of("0123456789;") == std::string_view::npos;
}

KeySequence::Answer KeySequence::AnswerForm() const {
  const std::string_view parameters(parameters_.data(), parameterCount_);
  if (state_ != State::kWhole || alt_ || mouse_ || parametersCut_ || intermediate_ != 0) {
    return {};
  }
  if (final_ == 'c' && parameters.starts_with('?')) {
    return {Answer::Form::kAttributes};
  }
  // row ; column, each one or more digits
  const std::size_t separator = parameters.find(';');
  if (final_ != 'R' || separator == std::string_view::npos) {
    return {};
  }
  Answer answer{Answer::Form::kCursor};
  const char* const end = parameters.data() + parameters.size();
  const auto row = std::from_chars(parameters.data(), parameters.data() + separator, answer.row);
  const auto column = std::from_chars(parameters.data() + separator + 1, end, answer.column);
  if (row.ec != std::errc{} || row.ptr != parameters.data() + separator || separator == 0 ||
      column.ec != std::errc{} || column.ptr != end || separator + 1 == parameters.size()) {
    return {};
  }
  return answer;
}

}  // namespace platform
