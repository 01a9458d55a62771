// SPDX-License-Identifier: MIT
// With no terminal the screen is shown once, at the end of the run, as plain lines.
#pragma once

#include <string_view>

#include "platform/screen.h"

namespace platform {

// Writes the rows from the first to the last that holds text, each without its trailing blanks
// and ended with a line feed, through `write` (0, or an error code). A screen of up to 4 KiB
// goes in one call, so that an 80 by 25 report is one write and needs no heap; a larger one in
// as many as it takes. Returns 0, or the first error code.
int WriteHeadlessScreen(const Screen& screen, int (*write)(std::string_view bytes));

}  // namespace platform
