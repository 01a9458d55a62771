// SPDX-License-Identifier: MIT
// The bytes one key press sends, told apart from whatever is typed after it. A terminal sends
// many keys as several bytes; the key wait takes all of them, or the rest reaches the shell as
// typed text. A byte cannot be put back, so the recogniser knows from the bytes so far whether
// the key may go on, and nothing after the key's last byte is read.
//
// What counts as one key, after its first byte:
// - a byte other than ESC or a UTF-8 lead byte: nothing more;
// - a UTF-8 lead byte: as many continuation bytes as it announces (a byte that is not one
//   ends the key, taken with it);
// - ESC alone (Escape): no byte within the wait;
// - ESC [ (CSI): parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, then a final byte;
//   rxvt's shifted keys end at '$' (ESC [ 2 $), which is otherwise an intermediate byte;
// - ESC [ [ and one byte: the Linux console's F1 to F5 (ESC [ [ A);
// - ESC [ M and exactly three characters: a mouse report in the X10 form, each a byte of any
//   value, or in its UTF-8 form (mode 1005) two bytes for a coordinate of 96 or more, so a
//   lead byte takes the continuation bytes that follow it;
// - ESC O (SS3): parameter bytes, then one final byte (ESC O P, ESC O A, ESC O 2 P);
// - ESC ESC, then CSI or SS3 as above: rxvt's Alt with that key (ESC ESC [ A); ESC ESC alone
//   is Alt+Escape;
// - ESC and one character, a whole UTF-8 sequence if it starts one: Alt with that character.
// A byte that fits none of these where the key could go on ends the key; so does the end of
// the wait, which cuts short a key whose bytes stop coming.
//
// Not every such sequence is a key press. A terminal sends reports when an earlier program
// left their reporting on, and these are no press: mouse reports (X10 ESC [ M and three
// characters, SGR ESC [ < b ; x ; y M or m, urxvt ESC [ b ; x ; y M, the DEC locator's
// ESC [ ... & w), focus changes (ESC [ I, ESC [ O), and in the keyboard protocol that reports
// releases (kitty's, CSI code ; modifiers : event ...) a key's repeat (event 2) or release
// (event 3), and a modifier or lock key on its own (Shift, Control, Alt, Super, Hyper, Meta,
// AltGr and the level 5 shift, Caps Lock, Scroll Lock, Num Lock), as its mode that reports
// every key sends them. ESC [ 200 ~ starts a bracketed paste, which the terminal ends with
// ESC [ 201 ~.
//
// The terminal's answers to the tool's questions are one more form: the cursor's position
// (ESC [ row ; column R) and the primary device attributes (ESC [ ? ... c), also with the
// 8-bit CSI (0x9B) in place of ESC [. The attributes are never a key, so they are a report;
// a position is an answer only while one is expected (AnswerForm), and otherwise the key
// whose bytes it has (xterm's Shift-F3 is ESC [ 1 ; 2 R).
#pragma once

#include <array>
#include <cstddef>

namespace platform {

// What every escape sequence starts with: ESC, or the 8-bit CSI that stands for ESC [.
inline constexpr unsigned char kEscape = 0x1B;
inline constexpr unsigned char kCsi8Bit = 0x9B;

// How long the rest of a key's bytes may take to arrive, each, at the least: enough for any
// terminal emulator and any line from about 1,200 bits per second up.
inline constexpr int kKeyByteWaitMs = 50;

// The wait for each further byte of a key on a line of that many bits per second (0: not
// known, or no line at all): eight byte-times of ten bits (start, eight data bits, stop), as a
// serial receiver may hold bytes back for about four, and never less than kKeyByteWaitMs.
constexpr int KeyByteWaitMs(long bitsPerSecond) {
  constexpr long kBitsWaited = 8L * 10L;
  if (bitsPerSecond <= 0) {
    return kKeyByteWaitMs;
  }
  const long wait = (kBitsWaited * 1000 + bitsPerSecond - 1) / bitsPerSecond;
  return wait > kKeyByteWaitMs ? static_cast<int>(wait) : kKeyByteWaitMs;
}

// What a whole sequence was.
enum class KeyKind : unsigned char {
  kPress,   // a key press: it ends the wait
  kReport,  // a report or a key's release or repeat: dropped, the wait goes on
  kPaste,   // the start of a bracketed paste: it ends the wait, and the paste goes with it
};

class KeySequence {
 public:
  explicit KeySequence(unsigned char first);

  // False once the key is whole: the next byte, if any, is not the key's.
  bool WantsMore() const { return state_ != State::kWhole; }
  // The next byte of the key; only while it wants more.
  void Take(unsigned char next);
  // What the bytes taken so far are; a sequence cut short is a press unless its start already
  // says it is a mouse report.
  KeyKind Kind() const;

  struct Answer {
    enum class Form : unsigned char { kNone, kCursor, kAttributes };
    Form form = Form::kNone;
    int row = 0;  // of a cursor position, from 1
    int column = 0;
  };
  // What answer the whole sequence is, if it is one.
  Answer AnswerForm() const;
  // Whether the bytes so far, ESC or CSI and then digits and ';' (after a '?' for the
  // attributes), can still become an answer.
  bool MayBecomeAnswer() const;

 private:
  enum class State : unsigned char {
    kWhole,
    kCharacter,     // continuation bytes of a UTF-8 character, `remaining_` to come
    kEscape,        // after ESC
    kAltEscape,     // after ESC ESC
    kCsiStart,      // after ESC [
    kCsiParameter,  // in the parameters of a CSI sequence
    kCsiIntermediate,
    kLinuxConsole,  // after ESC [ [
    kMouse,         // the characters of an X10 mouse report, `remaining_` to come
    kSs3,           // after ESC O
  };

  void StartCharacter(unsigned char lead);
  void TakeAfterEscape(unsigned char next);
  void TakeCsiStart(unsigned char next);
  void TakeInMouseReport(unsigned char next);
  void TakeInCsi(unsigned char next);
  KeyKind CsiKind() const;

  State state_ = State::kWhole;
  int remaining_ = 0;
  int continuations_ = 0;  // of the mouse report's character, that may still come
  bool alt_ = false;       // after ESC ESC: a key with Alt, whatever follows
  bool mouse_ = false;
  // A CSI sequence's parameter bytes (the first ones, enough to tell every form above), its
  // last intermediate byte and its final byte.
  std::array<char, 24> parameters_{};
  std::size_t parameterCount_ = 0;
  bool parametersCut_ = false;
  unsigned char intermediate_ = 0;
  unsigned char final_ = 0;
};

// Reads the rest of the key whose first byte was `first`, and says what it was. next(byte)
// waits the per-byte time for one more byte and returns false when none came.
template <typename NextByte>
KeyKind TakeRestOfKey(unsigned char first, NextByte next) {
  KeySequence key(first);
  unsigned char byte = 0;
  while (key.WantsMore() && next(byte)) {
    key.Take(byte);
  }
  return key.Kind();
}

// The most of a bracketed paste that is taken; what is pasted beyond it stays.
inline constexpr std::size_t kPasteLimit = std::size_t{1} << 20;
// A paste whose bytes pause this long before its end marker is taken as over.
inline constexpr int kPastePauseMs = 1000;

// Reads a bracketed paste after its start marker, up to and including the end marker
// ESC [ 201 ~, and no further. next(byte) waits for one more byte and returns false when none
// came; the taking also ends after `limit` bytes.
template <typename NextByte>
void TakeRestOfPaste(NextByte next, std::size_t limit = kPasteLimit) {
  static constexpr std::array<unsigned char, 6> kEnd{0x1B, '[', '2', '0', '1', '~'};
  std::size_t matched = 0;
  unsigned char byte = 0;
  for (std::size_t taken = 0; taken < limit && next(byte); ++taken) {
    // ESC stands only first in the marker, so a broken match can restart only at an ESC.
    matched = byte == kEnd[matched] ? matched + 1 : byte == kEnd[0] ? 1 : 0;
    if (matched == kEnd.size()) {
      return;
    }
  }
}

}  // namespace platform
