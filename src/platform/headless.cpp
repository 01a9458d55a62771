// SPDX-License-Identifier: MIT
// The screen of a run without a terminal, for cron, CI and pipes: plain rows.
#include "platform/headless.h"

#include <string>

namespace platform {

int WriteHeadlessScreen(const Screen& screen, int (*write)(std::string_view bytes)) {
  int last = screen.Height();
  while (last > 0 && screen.TrimmedWidth(last) == 0) {
    --last;
  }
  std::string text;
  for (int row = 1; row <= last; ++row) {
    screen.AppendRowText(text, row);
    text += '\n';
  }
  return text.empty() ? 0 : write(text);
}

}  // namespace platform
