// SPDX-License-Identifier: MIT
// What the files of the POSIX layer share among themselves, and the key reader's tests.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

#include "platform/system.h"

namespace platform::posix {

// process.cpp: writes every byte, through short writes and interrupted calls; 0, or errno of
// the failure. For the terminal and the standard streams.
int WriteAll(int fd, std::string_view bytes);

// process.cpp: a signal the tool was started with ignored (nohup, a background job of a shell
// without job control) stays ignored: sets `action` for `signal` only where the signal is not
// ignored now, and says whether it did. The rule for the process's and the terminal's
// signals; the fifty or so ending signals keep it in one call each instead (terminal.cpp).
bool SetActionUnlessIgnored(int signal, const struct sigaction& action);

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
