// SPDX-License-Identifier: MIT
// The break flag, set by the system layer's handler and acted on by the console.
#include "platform/break.h"

#include <atomic>

#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform {

namespace {

// Lock-free, so that a signal handler may set it as safely as another thread.
std::atomic<int> breakPending{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RaiseBreak() {
  breakPending.store(1);
  system::WakeKeyWait();
}

bool BreakPending() {
  return breakPending.load() != 0;
}

void ActOnBreak() {
  if (!BreakPending()) {
    return;
  }
  breakPending.store(0);
  if (ConsoleHasTerminal()) {
    system::DiscardTypedKeys();
  }
  Screen& screen = ConsoleScreen();
  screen.Write("^C");
  screen.EndLine();
  RenderConsole();
  EndRun(255);
}

}  // namespace platform
