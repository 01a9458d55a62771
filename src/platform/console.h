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
const Screen& ConsoleScreen();

// What the statements do to the screen. The console keeps them since the last clear, so that
// when the terminal reports other widths than the model used, the model is written anew with
// them, as if they had been known from the start.
void ClearConsole();
void PlaceConsoleCursor(int column, int row);
void WriteOnScreen(std::string_view text);
void EndConsoleLine();

// Shows on the terminal what changed in the model since the last call.
void RenderConsole();
// Before the run ends: the answers still on their way are taken, and what they change drawn.
void SettleConsole();

// For tests: a console of the given size with no terminal behind it.
void UseHeadlessConsole(int width, int height);

// With a break pending (RaiseBreak in system.h): discards typed keys, writes "^C" and a line end
// at the cursor, and ends the run with status 255.
void ActOnBreak();

}  // namespace platform
