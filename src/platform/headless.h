// SPDX-License-Identifier: MIT
// With no terminal the screen is shown once, at the end of the run, as plain lines.
#pragma once

#include <string_view>

#include "platform/screen.h"

namespace platform {

// Writes the rows from the first to the last that holds text, each without its trailing blanks
// and ended with a line feed, in one call of `write` (0, or an error code). Returns 0, or the
// error code.
int WriteHeadlessScreen(const Screen& screen, int (*write)(std::string_view bytes));

}  // namespace platform
