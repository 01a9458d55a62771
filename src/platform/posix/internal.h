// SPDX-License-Identifier: MIT
// What the files of the POSIX layer share among themselves, and the key reader's tests.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace platform::posix {

// process.cpp: writes every byte, through short writes and interrupted calls; 0, or errno of
// the failure. For the terminal and the standard streams.
int WriteAll(int fd, std::string_view bytes);

// signals.cpp: the run's modes and the signals after which they are put back.
// Takes over the ending, stop and continue signals (an ignored one stays ignored) for
// `terminal`, with `wakeUp` the pipe that wakes a key wait (-1: none), and puts the run's modes
// on when the tool is in the foreground.
void TakeTerminalSignals(int terminal, int wakeUp);
// The user's modes back for good; safe to call more than once.
void PutModesBackForGood();
// In the foreground with the run's modes off (a shell's fg of a job that was not stopped):
// puts them on and notes a resume. Whether it did.
bool PutModesOnInForeground();
// Whether the tool's process group may change the terminal now; false with no terminal.
bool OwnsTerminal();

// Blocks signals for as long as it lives.
class BlockedSignals {
 public:
  explicit BlockedSignals(std::initializer_list<int> signals);
  explicit BlockedSignals(const sigset_t& set);
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  ~BlockedSignals();

 private:
  sigset_t before_{};
};

// terminal.cpp: empties a non-blocking descriptor; nothing when it is -1.
void Drain(int fd);

// terminal.cpp, apart from the terminal it is used on, so tests can use a pipe: waits at most
// timeoutMs (negative: no limit) for one byte from `fd`, which must be non-blocking, or for
// `wakeFd` (-1: none) to become readable, which it empties and answers with kNothing. With
// kGone, `error` is the code: the read's or the poll's, EIO for the end of the file (a terminal
// that hung up).
system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs, int& error);

// terminal.cpp: the terminal's answers to "where is the cursor" (CSI 6 n), ESC [ row ; column
// R, taken apart from the keys typed around them, a byte at a time.
constexpr unsigned char kEscape = 0x1B;
class AnswerReader {
 public:
  // True when `byte` ends an answer, with `column` the columns the cursor moved from the first
  // (system::kOtherRow off the first row). Bytes that turn out to be no answer go to `typed`.
  bool Take(unsigned char byte, std::string& typed, int& column);
  bool Pending() const { return !pending_.empty(); }
  // What was taken for the start of an answer that did not come whole: typed text.
  void GiveBack(std::string& typed) {
    typed.append(pending_);
    pending_.clear();
    separator_ = 0;
  }

 private:
  std::string pending_;
  std::size_t separator_ = 0;  // where the ';' is, 0 before it
};
// Reads answers from `fd` (non-blocking) into `columns`, in order, until all have come,
// `waitMs` have gone by or the terminal is gone; an answer begun by then is read to its end.
// Everything else that came is appended to `typed`. Returns how many did not come.
int TakeAnswers(int fd, int wakeFd, std::span<int> columns, int waitMs, std::string& typed);
// After an escape read while answers are still to come: the rest of an answer, taken whole;
// true if it was one. Else what was read, which showed it was none, is appended to `typed`,
// the escape first.
bool TakeLateAnswer(int fd, int wakeFd, std::string& typed);
// How long each further byte of an answer may take.
constexpr int kAnswerByteMs = 100;

// terminal.cpp: the line speed the modes give, in bits per second; 0 for a speed it does not
// know (one fast enough that a key's bytes come together) or none (B0).
long BitsPerSecond(const termios& modes);

}  // namespace platform::posix
