// The terminal bytes that draw the screen model: placement, erase and printable text only, and
// of the text only the cells that differ from what the terminal already shows.
#include "platform/terminal_encoder.h"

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

void TerminalEncoder::DrawRow(std::string& out, const Screen& screen, int row) {
  const int used = screen.TrimmedWidth(row);
  int column = 1;
  while (column <= used) {
    if (Same(screen, column, row)) {
      ++column;
      continue;
    }
    if (screen.At(column, row).width == 0) {
      --column;  // the right half of a wide character: drawn with its left half
    }
    if (row == row_ && column_ != 0 && column_ < column && column - column_ <= kLongestResent &&
        AsciiFrom(screen, column_, column, row)) {
      column = column_;  // the cursor is just before: the few cells up to here are sent again
    }
    MoveTo(out, column, row);
    while (column <= used) {
      if (Same(screen, column, row)) {
        // A few equal ASCII cells before the next that differs cost less than a placement.
        int end = column;
        while (end <= used && end - column <= kLongestResent && Same(screen, end, row) &&
               screen.At(end, row).IsAscii()) {
          ++end;
        }
        if (end > used || end - column > kLongestResent || Same(screen, end, row)) {
          break;
        }
      }
      const Screen::Cell cell = screen.At(column, row);
      out += cell.Text();
      Shown(column, row) = cell;
      int next = column + 1;
      if (cell.width == 2) {
        Shown(next, row) = screen.At(next, row);
        ++next;
      }
      column = next;
      if (!cell.IsAscii() || next > width_) {
        column_ = 0;  // placed explicitly before anything else
        row_ = 0;
        break;
      }
      column_ = next;
    }
  }
  // What the terminal shows past the model's text goes with one erase.
  int shownUsed = width_;
  while (shownUsed > used && Shown(shownUsed, row) == Screen::Cell{}) {
    --shownUsed;
  }
  if (shownUsed > used) {
    MoveTo(out, used + 1, row);
    out += "\x1b[K";
    for (int each = used + 1; each <= width_; ++each) {
      Shown(each, row) = Screen::Cell{};
    }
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
