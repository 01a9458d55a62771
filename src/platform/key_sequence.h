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
// - ESC [ M and exactly three bytes of any value: a mouse report in the X10 form;
// - ESC O (SS3): parameter bytes, then one final byte (ESC O P, ESC O A, ESC O 2 P);
// - ESC ESC, then CSI or SS3 as above: rxvt's Alt with that key (ESC ESC [ A); ESC ESC alone
//   is Alt+Escape;
// - ESC and one character, a whole UTF-8 sequence if it starts one: Alt with that character.
// A byte that fits none of these where the key could go on ends the key; so does the end of
// the wait, which cuts short a key whose bytes stop coming.
#pragma once

namespace platform {

// How long the rest of a key's bytes may take to arrive, each.
inline constexpr int kKeyByteWaitMs = 50;

class KeySequence {
 public:
  explicit KeySequence(unsigned char first);

  // False once the key is whole: the next byte, if any, is not the key's.
  bool WantsMore() const { return state_ != State::kWhole; }
  // The next byte of the key; only while it wants more.
  void Take(unsigned char next);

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
    kMouse,         // the raw bytes of an X10 mouse report, `remaining_` to come
    kSs3,           // after ESC O
  };

  void StartCharacter(unsigned char lead);
  void TakeAfterEscape(unsigned char next);
  void TakeCsiStart(unsigned char next);
  // Where a byte in a CSI sequence's parameters leads.
  static State InCsi(unsigned char next);

  State state_ = State::kWhole;
  int remaining_ = 0;
};

// Reads the rest of the key whose first byte was `first`. next(byte) waits the per-byte time
// for one more byte and returns false when none came.
template <typename NextByte>
void TakeRestOfKey(unsigned char first, NextByte next) {
  KeySequence key(first);
  unsigned char byte = 0;
  while (key.WantsMore() && next(byte)) {
    key.Take(byte);
  }
}

}  // namespace platform
