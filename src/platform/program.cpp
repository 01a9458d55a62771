// SPDX-License-Identifier: MIT
// The run as a whole: the console set up before the body and put back after it, whichever way
// the body ends.
#include <new>

#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/end_run.h"
#include "platform/headless.h"
#include "platform/io_status.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace platform {

namespace {

// The check after the screen's last write: what is left to draw on the terminal, or with no
// terminal the whole screen on standard error.
constexpr CheckSite kAfterFinalScreen{0x0003, 0x0010};

// The run-time error number of a heap overflow in the run-time the fatal report follows.
constexpr int kOutOfMemoryStatus = 203;

class TerminalGuard {
 public:
  TerminalGuard() = default;
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard() { system::ReleaseTerminal(); }
};

}  // namespace

int RunProgram(int argc, char** argv, int (*body)()) {
  system::PrepareProcess();
  SetCommandLine(system::ReadCommandLine(argc, argv));
  const TerminalGuard guard;
  int status = 0;
  try {
    SetUpConsole();
    bool endedByItself = false;
    try {
      status = body();
      endedByItself = true;
      // What no statement drew yet (a clear at the end). A break or a fatal report ends the run
      // with the screen drawn; the report goes below it, and the cursor stays under the report.
      RenderConsole();
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    SettleConsole();
    if (!ConsoleHasTerminal()) {
      const int code = WriteHeadlessScreen(ConsoleScreen(), system::WriteStandardError);
      if (code != 0) {
        FailIo(code);
      }
    }
    // A break or a fatal end keeps its status, and its report stays the only one.
    if (endedByItself) {
      CheckIo(kAfterFinalScreen);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    // Too little memory for what the run draws: the modes go back, and one line says why.
    system::ReleaseTerminal();
    (void)system::WriteStandardError("bmphead: out of memory\n");
    status = kOutOfMemoryStatus;
  } catch (...) {
    system::ReleaseTerminal();  // an unexpected failure need not unwind to the guard
    throw;
  }
  return status;
}

}  // namespace platform
