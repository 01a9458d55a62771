// The run as a whole: the console set up before the body and put back after it, whichever way
// the body ends.
#include "platform/program.h"

#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace platform {

namespace {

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
  SetUpConsole();
  int status = 0;
  try {
    status = body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    system::ReleaseTerminal();  // an unexpected failure need not unwind to the guard
    throw;
  }
  RenderConsole();
  if (!ConsoleHasTerminal()) {
    (void)WriteHeadlessScreen(ConsoleScreen(), system::WriteStandardError);
  }
  return status;
}

}  // namespace platform
