// SPDX-License-Identifier: MIT
// The bytes that draw the screen model on a VT100-compatible terminal, apart from any device:
// only the rows that changed since the last time, and in each only the span that differs.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {

class TerminalEncoder {
 public:
  // Appends the bytes that take a terminal from what this encoder sent before to the screen's
  // cells and cursor. The first call, a Clear in the model, or `everything` (the terminal's
  // screen is not known: after a stop) erase the terminal first and draw every row again.
  // A model that scrolled is scrolled on the terminal with line feeds on its bottom row.
  //
  // Only these are sent: CSI H, CSI row;column H, CSI 2 J, CSI K, CR, LF, and the cells'
  // printable text. The terminal's own wrapping is never relied on: after the last column of a
  // row the next move is a placement; so is the first move after a run of characters outside
  // ASCII, whose widths a terminal may judge otherwise.
  void Append(std::string& out, const Screen& screen, bool everything);
  // The terminal's own size, which after a resize may be smaller than the model's: the next
  // full redraw, and all that follows it, is cut to it, so nothing wraps, and with fewer rows
  // it shows the model's rows down to the cursor's, following the cursor as it goes on down.
  // 0 for no limit.
  void LimitTo(int width, int height);

 private:
  void Redraw(std::string& out, const Screen& screen);
  void Scroll(std::string& out, int lines);
  // Nearly every move is to where the cursor already is: that test is inline.
  void MoveTo(std::string& out, int column, int row) {
    if (column != column_ || row != row_) {
      Place(out, column, row);
    }
  }
  void Place(std::string& out, int column, int row);
  // After text that ended at cell `end` (from 0) of the cursor's row; past the last column the
  // cursor is not sure, so a placement comes before anything else.
  void AfterText(std::size_t end) {
    column_ = static_cast<int>(end) + 1;
    if (column_ > width_) {
      column_ = 0;
      row_ = 0;
    }
  }
  std::span<const Screen::Code> Visible(const Screen& screen, int row);
  void Send(std::string& out, const Screen& screen, std::span<const Screen::Code> cells,
            std::size_t first, std::size_t last, int row);
  void DrawRow(std::string& out, const Screen& screen, int row);

  int limitWidth_ = 0;
  int limitHeight_ = 0;
  // The model's size when last drawn, and the part of it the terminal shows.
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  int width_ = 0;
  int height_ = 0;
  int top_ = 0;  // model rows above the terminal's first, when it has fewer rows
  // What the terminal shows, each row up to its last cell that is not blank.
  CellRows shown_;
  std::vector<Screen::Code> cut_;  // a row cut to the terminal's width
  // Where the terminal's cursor is; 0 when that is not sure.
  int column_ = 0;
  int row_ = 0;
};

}  // namespace platform
