// SPDX-License-Identifier: MIT
// What the files of the POSIX layer share among themselves, and the key reader's tests.
#pragma once

#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_sequence.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform::posix {

// process.cpp: writes every byte, through short writes, interrupted calls and, on a
// non-blocking descriptor, a full queue; 0, or errno of the failure. For the terminal and the
// standard streams.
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
// Whether the tool's process group may change the terminal now, or no group has it; false
// with no terminal.
bool MayChangeTerminal();
// While answers are expected, a stop waits for them: the stop signal is only noted, and the
// key wait stops the tool (StopNow) once it has taken them.
void ExpectAnswers(bool expecting);
bool TakeDeferredStop();
void StopNow();
// Once after a stop and resume, or a foreground that put the modes on, as soon as the tool has
// the terminal again: whatever the shell wrote meanwhile is on the screen.
bool TakeResumed();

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

// keys.cpp: empties a non-blocking descriptor; nothing when it is -1.
void Drain(int fd);

// keys.cpp, apart from the terminal it is used on, so tests can use a pipe: waits at most
// timeoutMs (negative: no limit) for one byte from `fd`, which must be non-blocking, or for
// `wakeFd` (-1: none) to become readable, which it empties and answers with kNothing. With
// kGone, `error` is the code: the read's or the poll's, EIO for the end of the file (a terminal
// that hung up).
system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs, int& error);

// keys.cpp: the tool's side of the conversation with the terminal: the questions it asked,
// the answers still expected, the widths the terminal reported and the keys typed while
// answers were read, all read from one descriptor with one grammar (key_sequence.h).
class Conversation {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads `keys` (non-blocking), woken by `wake` (-1: none), each further byte of a sequence
  // within `byteWaitMs`.
  void Attach(int keys, int wake, int byteWaitMs);

  // Whether any of `questions` was not asked yet.
  bool HasNew(std::span<const Screen::Question> questions) const;
  // Appends to `out` the questions not asked yet, each after its sample at the top-left cell,
  // and a last one every terminal answers (its attributes), which says that answers not come
  // by then are not coming; they are expected from now on.
  void Ask(std::span<const Screen::Question> questions, std::string& out);
  bool Expecting() const { return !expected_.empty(); }
  // Keys read while looking for answers and not yet given to the key wait.
  bool HoldsKeys() const { return taken_ < typed_.size(); }

  // One byte of a key, as ReadByte; while answers are expected the answers among the keys are
  // taken, and after them kNothing, so that the caller draws what they changed.
  system::KeyWait NextKeyByte(unsigned char& byte, int timeoutMs, int& error);
  // Reads answers until none is expected or `boundMs` from the last question have passed;
  // the keys that come meanwhile are kept. Answers not come by then are no longer expected.
  void Await(int boundMs);
  // Forgets the keys read and not given to the key wait.
  void DropTypedKeys() {
    typed_.clear();
    taken_ = 0;
  }
  // The keys read and not given to the key wait, with all that can be read now behind them,
  // in the order typed; forgotten here.
  std::string TakeKeys();
  // Wake-ups not yet seen by a key wait.
  void DropWakeUps() const { Drain(wake_); }

  const TerminalWidths& Widths() const { return widths_; }

 private:
  // One entry a question, in the order asked, then one for the attributes that close them.
  struct Expected {
    Screen::Question question;
    bool attributes = false;
  };
  // Reads the rest of the sequence `first` starts; true when it was an answer expected, else
  // its bytes are kept as keys.
  bool TakeSequence(unsigned char first);
  // Reads one byte as ReadByte does, with `wake`; what may start an answer is taken with the
  // rest of its sequence, and all that is no answer is kept as keys.
  system::KeyWait TakeByte(int wake, int timeoutMs, int& error);
  bool TakeAnswer(const KeySequence::Answer& answer);
  void Keep(std::string_view bytes);

  int keys_ = -1;
  int wake_ = -1;
  int byteWaitMs_ = kKeyByteWaitMs;
  std::vector<std::uint32_t> asked_;  // every character asked about, once
  std::vector<Expected> expected_;
  Clock::time_point askedAt_{};
  TerminalWidths widths_;
  std::string typed_;
  std::size_t taken_ = 0;  // of typed_, by the key wait
};
// The terminal's conversation, for the whole run.
Conversation& TheConversation();
// How long after its questions the answers are waited for, before the tool ends and for the
// rest of one begun: a terminal at the other end of a slow link answers within it.
constexpr int kAnswersBoundMs = 1000;

// terminal.cpp: the line speed the modes give, in bits per second; 0 for a speed it does not
// know (one fast enough that a key's bytes come together) or none (B0).
long BitsPerSecond(const termios& modes);

}  // namespace platform::posix
