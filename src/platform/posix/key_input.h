// SPDX-License-Identifier: MIT
// Reading key bytes on POSIX, apart from the terminal it is used on, so tests can use a pipe.
#pragma once

#include "platform/system.h"

namespace platform::posix {

// Waits at most timeoutMs (negative: no limit) for one byte from `fd`, which must be
// non-blocking, or for `wakeFd` (-1: none) to become readable, which it empties and answers
// with kNothing. With kGone, `error` is the code: the read's or the poll's, EIO for the end
// of the file (a terminal that hung up).
system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs, int& error);

}  // namespace platform::posix
