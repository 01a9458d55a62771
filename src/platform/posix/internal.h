// SPDX-License-Identifier: MIT
// What the files of the POSIX layer share among themselves, and the key reader's tests.
#pragma once

#include <signal.h>
#include <termios.h>

#include <initializer_list>
#include <string_view>

#include "platform/system.h"

namespace platform::posix {

// process.cpp: writes every byte, through short writes and interrupted calls; 0, or errno of
// the failure. For the terminal and the standard streams.
int WriteAll(int fd, std::string_view bytes);

// signals.cpp: the run's modes and the signals after which they are put back.
// Takes over the ending, stop and continue signals (an ignored one stays ignored) for the
// terminal `tty`, with `wakeWriter` the pipe that wakes a key wait (-1: none), and puts the
// run's modes on when the tool is in the foreground.
void TakeTerminalSignals(int tty, int wakeWriter);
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

// terminal.cpp: the line speed the modes give, in bits per second; 0 for a speed it does not
// know (one fast enough that a key's bytes come together) or none (B0).
long BitsPerSecond(const termios& modes);

}  // namespace platform::posix
