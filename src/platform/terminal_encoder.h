// SPDX-License-Identifier: MIT
// The bytes that draw the screen model on a VT100-compatible terminal, apart from any device:
// only what changed since the last time, with the cheapest cursor moves that are sure.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {

class TerminalEncoder {
 public:
  // Appends the bytes that take a terminal from what this encoder sent before to the screen's
  // cells and cursor. The first call, a Clear in the model, or `everything` (the terminal's
  // screen is not known: after a stop) erase the terminal first and draw every cell again.
  //
  // Only these are sent: CSI H, CSI row;column H, CSI 2 J, CSI K, CR, CR LF (never on the
  // bottom row, where LF would scroll), and the cells' printable text. The terminal's own
  // wrapping is never relied on: after the last column of a row, and after a character that
  // is not ASCII (whose width a terminal may judge otherwise), the next move is a placement.
  void Append(std::string& out, const Screen& screen, bool everything);

 private:
  void MoveTo(std::string& out, int column, int row);
  void DrawRow(std::string& out, const Screen& screen, int row);
  int DrawRun(std::string& out, const Screen& screen, int column, int used, int row);
  bool WorthResending(const Screen& screen, int column, int used, int row);
  Screen::Cell& Shown(int column, int row);
  bool Same(const Screen& screen, int column, int row);

  int width_ = 0;
  int height_ = 0;
  std::vector<Screen::Cell> shown_;  // what the terminal shows, row by row
  // Where the terminal's cursor is; 0 when that is not sure.
  int column_ = 0;
  int row_ = 0;
};

}  // namespace platform
