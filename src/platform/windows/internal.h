// SPDX-License-Identifier: MIT
// What the files of the Windows layer share among themselves.
#pragma once

namespace platform::windows {

// console.cpp: the code of the call that just failed; never 0, which would read as success.
int LastError();

// console.cpp: the console's input modes back as they were; safe from the control handler's
// thread and more than once.
void RestoreConsoleModes();

// process.cpp: from here on the control handler does nothing; returns once no handler runs any
// more, so that the process never ends under one.
void EndControlHandling();
// A Ctrl-C that came as a control event, for the key wait: true once.
bool TakeControlC();

// process.cpp, for files.cpp: a read of `file` that a break may cut short runs between these
// two.
void BeginCancellableRead(void* file);
void EndCancellableRead();

}  // namespace platform::windows
