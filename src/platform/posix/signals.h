// SPDX-License-Identifier: MIT
// Signal dispositions on POSIX, the same rule for the process's and the terminal's signals.
#pragma once

#include <signal.h>

namespace platform::posix {

// A signal the tool was started with ignored (nohup, a background job of a shell without job
// control) stays ignored: sets `action` for `signal` only where the signal is not ignored now,
// and says whether it did.
bool SetActionUnlessIgnored(int signal, const struct sigaction& action);

}  // namespace platform::posix
