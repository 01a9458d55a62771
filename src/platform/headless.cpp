// SPDX-License-Identifier: MIT
// The screen of a run without a terminal, for cron, CI and pipes: plain rows.
#include "platform/headless.h"

#include <algorithm>
#include <array>

namespace platform {

int WriteHeadlessScreen(const Screen& screen, int (*write)(std::string_view bytes)) {
  int last = screen.Height();
  while (last > 0 && screen.TrimmedWidth(last) == 0) {
    --last;
  }
  std::array<char, 4096> buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  std::size_t size = 0;
  int error = 0;
  auto flush = [&] {
    if (error == 0 && size > 0) {
      error = write({buffer.data(), size});
    }
    size = 0;
  };
  auto append = [&](std::string_view piece) {
    while (!piece.empty()) {
      if (size == buffer.size()) {
        flush();
      }
      const std::size_t part = std::min(piece.size(), buffer.size() - size);
      std::copy_n(piece.begin(), part, buffer.begin() + static_cast<std::ptrdiff_t>(size));
      size += part;
      piece.remove_prefix(part);
    }
  };
  for (int row = 1; row <= last; ++row) {
    screen.VisitRowText(row, append);
    append("\n");
  }
  flush();
  return error;
}

}  // namespace platform
