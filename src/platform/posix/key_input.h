// SPDX-License-Identifier: MIT
// Reading key bytes on POSIX, apart from the terminal it is used on, so tests can use a pipe.
#pragma once

#include <termios.h>

#include "platform/system.h"

namespace platform::posix {

// Waits at most timeoutMs (negative: no limit) for one byte from `fd`, which must be
// non-blocking, or for `wakeFd` (-1: none) to become readable, which it empties and answers
// with kNothing. With kGone, `error` is the code: the read's or the poll's, EIO for the end
// of the file (a terminal that hung up).
system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs, int& error);

// The line speed the modes give, in bits per second; 0 for a speed it does not know (one fast
// enough that a key's bytes come together) or none (B0).
long BitsPerSecond(const termios& modes);

}  // namespace platform::posix
