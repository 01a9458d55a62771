// Reading key bytes on POSIX, apart from the terminal it is used on, so tests can use a pipe.
#pragma once

#include "platform/system.h"

namespace platform::posix {

// Waits at most timeoutMs (negative: no limit) for one byte from `fd`, or for `wakeFd` (-1:
// none) to become readable, which it empties and answers with kNothing.
system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs);

}  // namespace platform::posix
