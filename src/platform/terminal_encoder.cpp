// SPDX-License-Identifier: MIT
// The terminal bytes that draw the screen model: placement, erase and printable text only, and
// of the text only the cells that differ from what the terminal already shows.
#include "platform/terminal_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace platform {

namespace {

void AppendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// A run of unchanged cells this short is cheaper sent again than moved over.
constexpr int kLongestResent = 4;

bool AsciiFrom(const Screen& screen, int first, int last, int row) {
  for (int column = first; column < last; ++column) {
    if (!screen.At(column, row).IsAscii()) {
      return false;
    }
  }
  return true;
}

}  // namespace

Screen::Cell& TerminalEncoder::Shown(int column, int row) {
  return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(column - 1)];
}

void TerminalEncoder::MoveTo(std::string& out, int column, int row) {
  if (column == column_ && row == row_) {
    return;
  }
  if (column == 1 && row_ != 0 && row == row_ + 1) {
    out += "\r\n";  // row_ < height_ here, so the line feed cannot scroll
  } else if (column == 1 && row == row_ && row_ != 0) {
    out += '\r';
  } else if (column == 1 && row == 1) {
    out += "\x1b[H";
  } else {
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, column);
    out += 'H';
  }
  column_ = column;
  row_ = row;
}

bool TerminalEncoder::Same(const Screen& screen, int column, int row) {
  return screen.At(column, row) == Shown(column, row);
}

// Whether the equal cells from `column` on are a few ASCII ones before another that differs,
// which costs less sent again than a placement over them.
bool TerminalEncoder::WorthResending(const Screen& screen, int column, int used, int row) {
  int end = column;
  while (end <= used && end - column <= kLongestResent && Same(screen, end, row) &&
         screen.At(end, row).IsAscii()) {
    ++end;
  }
  return end <= used && end - column <= kLongestResent && !Same(screen, end, row);
}

// Sends the cells from `column`, which differs, for as long as sending goes on being the
// cheapest; returns the column after the last one sent.
int TerminalEncoder::DrawRun(std::string& out, const Screen& screen, int column, int used,
                             int row) {
  if (row == row_ && column_ != 0 && column_ < column && column - column_ <= kLongestResent &&
      AsciiFrom(screen, column_, column, row)) {
    column = column_;  // the cursor is just before: the few cells up to here are sent again
  }
  MoveTo(out, column, row);
  const int first = column;
  while (column <= used && (column == first || !Same(screen, column, row) ||
                            WorthResending(screen, column, used, row))) {
    const Screen::Cell cell = screen.At(column, row);
    out += cell.Text();
    // A terminal blanks the other half of a wide character written over, as the model does.
    if (Shown(column, row).width == 0 && column > 1) {
      Shown(column - 1, row) = Screen::Cell{};
    }
    const int last = column + (cell.width == 2 ? 1 : 0);
    if (Shown(last, row).width == 2 && last < width_) {
      Shown(last + 1, row) = Screen::Cell{};
    }
    Shown(column, row) = cell;
    if (cell.width == 2) {
      Shown(column + 1, row) = screen.At(column + 1, row);
    }
    column += cell.width == 2 ? 2 : 1;
    if (!cell.IsAscii() || column > width_) {
      column_ = 0;  // placed explicitly before anything else
      row_ = 0;
      break;
    }
    column_ = column;
  }
  return column;
}

void TerminalEncoder::DrawRow(std::string& out, const Screen& screen, int row) {
  const int used = screen.TrimmedWidth(row);
  for (int column = 1; column <= used;) {
    column = Same(screen, column, row) ? column + 1 : DrawRun(out, screen, column, used, row);
  }
  // What the terminal shows past the model's text goes with one erase.
  int shownUsed = width_;
  while (shownUsed > used && Shown(shownUsed, row) == Screen::Cell{}) {
    --shownUsed;
  }
  if (shownUsed > used) {
    MoveTo(out, used + 1, row);
    out += "\x1b[K";
    std::fill(&Shown(used + 1, row), &Shown(width_, row) + 1, Screen::Cell{});
  }
}

void TerminalEncoder::Append(std::string& out, const Screen& screen, bool everything) {
  if (everything || screen.WasCleared() || width_ != screen.Width() || height_ != screen.Height()) {
    width_ = screen.Width();
    height_ = screen.Height();
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                  Screen::Cell{});
    out += "\x1b[H\x1b[2J";
    column_ = 1;
    row_ = 1;
    everything = true;
  }
  for (int row = 1; row <= height_; ++row) {
    if (everything || screen.RowChanged(row)) {
      DrawRow(out, screen, row);
    }
  }
  MoveTo(out, screen.CursorColumn(), screen.CursorRow());
}

}  // namespace platform
