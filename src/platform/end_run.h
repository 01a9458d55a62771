// SPDX-License-Identifier: MIT
// How a run ends from deep inside it: by unwinding to RunProgram, so that the terminal is put
// back and the screen finished on every way out.
#pragma once

namespace platform {

struct ProgramEnd {
  int status;
};

[[noreturn]] inline void EndRun(int status) {
  throw ProgramEnd{status};
}

}  // namespace platform
