// SPDX-License-Identifier: MIT
// The break key: noted when it arrives, acted on at the end of the next output statement, key
// read or interrupted file read.
#pragma once

namespace platform {

// Notes a break. Safe from a signal handler and from another thread; wakes a blocked key wait.
void RaiseBreak();
bool BreakPending();
// With a break pending: discards typed keys, writes "^C" and a line end at the cursor, and
// ends the run with status 255.
void ActOnBreak();

}  // namespace platform
