// The terminal bytes that draw the screen model: placement, erase and printable text only.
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

void AppendRow(std::string& out, const Screen& screen, int row) {
  const int last = screen.TrimmedWidth(row);
  AppendPlacement(out, 1, row);
  for (int column = 1; column <= last; ++column) {
    const Screen::Cell cell = screen.At(column, row);
    out += cell.Text();
    // The terminal may give a non-ASCII character zero, one or two columns; placing the
    // cursor after it keeps the rest of the row where the model has it.
    if (!cell.IsAscii() && column < last) {
      AppendPlacement(out, column + 1, row);
    }
  }
  if (last < screen.Width()) {
    out += "\x1b[K";  // erase to the end of the row; never at the last column, where it would
                      // erase the character just drawn there
  }
}

}  // namespace

// CSI row;column H. Every row is drawn after one of these, so the terminal's own wrapping,
// whose deferred wrap at the last column differs from the model, never comes into play.
void AppendPlacement(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

void AppendChanges(std::string& out, const Screen& screen, bool everything) {
  if (screen.WasCleared() || everything) {
    out += "\x1b[H\x1b[2J";  // cursor home, erase the whole screen
  }
  for (int row = 1; row <= screen.Height(); ++row) {
    if (everything || screen.RowChanged(row)) {
      AppendRow(out, screen, row);
    }
  }
}

}  // namespace platform
