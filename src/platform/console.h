// SPDX-License-Identifier: MIT
// The console: one screen model, shown on the terminal when there is one, and the break's end.
// What the output statements, the key wait and the file reads use; tests use it to look at the
// screen.
#pragma once

#include <string_view>

#include "platform/screen.h"

namespace platform {

// The terminal if there is one, with its size (80 by 25 when it does not say); otherwise an 80
// by 25 model with nothing behind it.
void SetUpConsole();
bool ConsoleHasTerminal();
Screen& ConsoleScreen();
// Writes text into the model, asking the terminal first how it draws the characters whose
// columns it decides.
void WriteOnScreen(std::string_view text);
// Shows on the terminal what changed in the model since the last call, or all of it.
void RenderConsole(bool everything = false);

// For tests: a console of the given size with no terminal behind it.
void UseHeadlessConsole(int width, int height);

// With a break pending (RaiseBreak in system.h): discards typed keys, writes "^C" and a line end
// at the cursor, and ends the run with status 255.
void ActOnBreak();

}  // namespace platform
