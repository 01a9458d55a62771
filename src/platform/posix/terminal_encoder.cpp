// SPDX-License-Identifier: MIT
// The terminal bytes that draw the screen model: placement, erase and printable text only, and
// of each changed row only the span that differs from what the terminal already shows.
#include "platform/posix/terminal_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace platform {

namespace {

using Code = Screen::Code;

void AppendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

// Past its end a row is blank.
Code CodeAt(std::span<const Code> cells, std::size_t index) {
  return index < cells.size() ? cells[index] : Screen::kBlank;
}

}  // namespace

void TerminalEncoder::LimitTo(int width, int height) {
  limitWidth_ = width;
  limitHeight_ = height;
}

void TerminalEncoder::Place(std::string& out, int column, int row) {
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

std::span<const Code> TerminalEncoder::Visible(const Screen& screen, int row) {
  const std::span<const Code> cells = screen.RowCodes(row);
  const auto width = static_cast<std::size_t>(width_);
  if (cells.size() <= width) {
    return cells;
  }
  cut_.assign(cells.begin(), cells.begin() + width_);
  if (cells[width] == Screen::kRightHalf) {
    cut_.back() = Screen::kBlank;  // half a character is not shown
  }
  return cut_;
}

namespace {

struct Span {
  std::size_t first;
  std::size_t last;  // past the last; first == last when the row is the same
};

// The cells from the first to the last that differ between the row and what the terminal
// shows, widened to whole characters in both.
Span Differing(std::span<const Code> cells, std::span<const Code> shown) {
  const std::size_t end = std::max(cells.size(), shown.size());
  const auto common = static_cast<std::ptrdiff_t>(std::min(cells.size(), shown.size()));
  auto first = static_cast<std::size_t>(
      std::mismatch(cells.begin(), cells.begin() + common, shown.begin()).first - cells.begin());
  while (first < end && CodeAt(cells, first) == CodeAt(shown, first)) {
    ++first;
  }
  if (first == end) {
    return {end, end};
  }
  std::size_t last = end;
  while (last > first && CodeAt(cells, last - 1) == CodeAt(shown, last - 1)) {
    --last;
  }
  auto half = [&](std::size_t index) {
    return CodeAt(cells, index) == Screen::kRightHalf || CodeAt(shown, index) == Screen::kRightHalf;
  };
  while (first > 0 && half(first)) {
    --first;
  }
  while (last < end && half(last)) {
    ++last;
  }
  return {first, last};
}

}  // namespace

// Cells [first, last) of the row, ASCII in runs; after a run of characters outside ASCII, one
// placement.
void TerminalEncoder::Send(std::string& out, const Screen& screen, std::span<const Code> cells,
                           std::size_t first, std::size_t last, int row) {
  constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
  std::size_t runGoesOn = kNoRun;  // where a run outside ASCII would go on
  for (std::size_t index = first; index < last;) {
    const Code code = cells[index];
    const int column = static_cast<int>(index) + 1;
    if (Screen::IsAscii(code)) {
      MoveTo(out, column, row);
      const std::size_t end = index + Screen::AppendAscii(out, cells.subspan(index, last - index));
      AfterText(end);
      runGoesOn = kNoRun;
      index = end;
      continue;
    }
    if (code != Screen::kRightHalf) {  // a right half is covered by its character
      if (runGoesOn != index) {
        MoveTo(out, column, row);
      }
      screen.AppendText(out, code);
      runGoesOn = index + (CodeAt(cells, index + 1) == Screen::kRightHalf ? 2 : 1);
      column_ = 0;
      row_ = 0;
    }
    ++index;
  }
}

// Row `row` of the terminal, which shows the model's row `row + top_`.
void TerminalEncoder::DrawRow(std::string& out, const Screen& screen, int row) {
  std::span<const Code> cells = Visible(screen, row + top_);
  while (!cells.empty() && cells.back() == Screen::kBlank) {
    cells = cells.first(cells.size() - 1);
  }
  const Span span = Differing(cells, shown_.Row(row));
  if (span.first == span.last) {
    return;
  }
  Send(out, screen, cells, span.first, std::min(span.last, cells.size()), row);
  // What the terminal shows past the model's text goes with one erase.
  if (span.last > cells.size()) {
    MoveTo(out, static_cast<int>(cells.size()) + 1, row);
    out += "\x1b[K";
  }
  std::copy(cells.begin(), cells.end(), shown_.Cells(row));
  shown_.SetUsed(row, cells.size());
}

void TerminalEncoder::Redraw(std::string& out, const Screen& screen) {
  screenWidth_ = screen.Width();
  screenHeight_ = screen.Height();
  const int width = limitWidth_ > 0 ? std::min(limitWidth_, screenWidth_) : screenWidth_;
  const int height = limitHeight_ > 0 ? std::min(limitHeight_, screenHeight_) : screenHeight_;
  if (width != width_ || height != height_) {
    shown_ = CellRows(width, height);
    width_ = width;
    height_ = height;
  }
  // With fewer rows than the model, the terminal shows the model's rows down to the cursor's,
  // as a terminal that scrolled would: the cursor stays below what it shows, so neither a
  // break's "^C" nor the shell's next line lands out of sight or over the report.
  top_ = std::max(0, screen.CursorRow() - height_);
  shown_.Empty();
  out += "\x1b[H\x1b[2J";
  column_ = 1;
  row_ = 1;
  for (int row = 1; row <= height_; ++row) {
    if (!screen.RowCodes(row + top_).empty()) {
      DrawRow(out, screen, row);
    }
  }
}

// Line feeds on the bottom row, as the model's own line ends scrolled it.
void TerminalEncoder::Scroll(std::string& out, int lines) {
  MoveTo(out, 1, height_);
  out.append(static_cast<std::size_t>(lines), '\n');  // the first column, whether LF returns or not
  shown_.Scroll(lines);
}

void TerminalEncoder::Append(std::string& out, const Screen& screen, bool everything) {
  const int scrolls = screen.Scrolls();
  const bool cut = width_ < screenWidth_ || height_ < screenHeight_;
  const int cursorRow = screen.CursorRow() - top_;
  if (everything || screen.WasCleared() || screenWidth_ != screen.Width() ||
      screenHeight_ != screen.Height() || scrolls >= height_ || (scrolls > 0 && cut) ||
      cursorRow < 1 || cursorRow > height_) {
    Redraw(out, screen);
  } else {
    if (scrolls > 0) {
      Scroll(out, scrolls);
    }
    for (const int row : screen.ChangedRows()) {
      if (row > top_ && row - top_ <= height_) {
        DrawRow(out, screen, row - top_);
      }
    }
  }
  MoveTo(out, std::min(screen.CursorColumn(), width_), screen.CursorRow() - top_);
}

}  // namespace platform
