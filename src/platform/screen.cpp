// The screen model, with the console's rules for writing, wrapping, scrolling and placing,
// the terminal bytes that draw it, and the items of an output statement as text.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

struct Sequence {
  std::size_t size;  // bytes taken from the text, at least 1
  bool showable;     // false: the cell shows '?'
};

// The character at the start of `bytes`: one valid UTF-8 sequence, shown as itself unless it
// is a control character (C0, DEL, C1), or a single stray byte (invalid, overlong, surrogate,
// truncated), which is never shown.
Sequence NextSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {1, lead >= 0x20 && lead != 0x7F};
  }
  std::size_t size = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07U;
  } else {
    return {1, false};
  }
  if (bytes.size() < size) {
    return {1, false};
  }
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0U) != 0x80U) {
      return {1, false};
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  const bool overlong = (size == 3 && point < 0x800) || (size == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF) {
    return {1, false};
  }
  const bool c1Control = point <= 0x9F;
  return {size, !c1Control};
}

bool IsPrintableAscii(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 0x20 && code < 0x7F;
}

bool IsBlank(const Screen::Cell& cell) {
  return cell.size == 1 && cell.bytes[0] == ' ';
}

// A run of blank cells to copy from and compare with, so that filling and scanning go a block
// at a time rather than a cell at a time.
constexpr std::array<Screen::Cell, 64> kBlankCells{};

std::vector<Screen::Cell> BlankCells(std::size_t count) {
  std::vector<Screen::Cell> cells;
  cells.reserve(count);
  while (cells.size() < count) {
    const auto part = std::min(kBlankCells.size(), count - cells.size());
    cells.insert(cells.end(), kBlankCells.begin(),
                 kBlankCells.begin() + static_cast<std::ptrdiff_t>(part));
  }
  return cells;
}

// How many cells of the row remain once its trailing blanks are cut.
std::size_t TrimmedLength(const Screen::Cell* cells, std::size_t length) {
  // Whole blocks first; a block that differs in any byte is looked at cell by cell.
  constexpr std::size_t kBlock = 8;
  while (length >= kBlock && std::memcmp(cells + length - kBlock, kBlankCells.data(),
                                         kBlock * sizeof(Screen::Cell)) == 0) {
    length -= kBlock;
  }
  while (length > 0 && IsBlank(cells[length - 1])) {
    --length;
  }
  return length;
}

void AppendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  out.append(digits.data(), end);
}

void AppendRow(std::string& out, const Screen& screen, int row) {
  int last = screen.Width();
  while (last > 0 && screen.At(last, row).Text() == " ") {
    --last;
  }
  AppendPlacement(out, 1, row);
  for (int column = 1; column <= last; ++column) {
    const Screen::Cell& cell = screen.At(column, row);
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

Screen::Screen(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      cells_(BlankCells(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_))),
      changed_(static_cast<std::size_t>(height_), 0) {}

Screen::Cell& Screen::CellAt(int column, int row) {
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(column - 1)];
}

const Screen::Cell& Screen::At(int column, int row) const {
  return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(column - 1)];
}

void Screen::Clear() {
  // One blank row, then copies of it, which go at memory speed.
  const auto width = static_cast<std::ptrdiff_t>(width_);
  std::fill(cells_.begin(), cells_.begin() + width, Cell{});
  for (auto row = cells_.begin() + width; row != cells_.end(); row += width) {
    std::copy(cells_.begin(), cells_.begin() + width, row);
  }
  std::fill(changed_.begin(), changed_.end(), 0);
  cleared_ = true;
  column_ = 1;
  row_ = 1;
}

void Screen::PlaceCursor(int column, int row) {
  if (column >= 1 && column <= width_ && row >= 1 && row <= height_) {
    column_ = column;
    row_ = row;
  }
}

void Screen::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Printable ASCII, nearly all the tool writes: as many bytes as the row has room for go
    // into their cells in one pass, with the same result as placing them one by one.
    const auto room = std::min(bytes.size(), static_cast<std::size_t>(width_ - column_ + 1));
    Cell* row = &CellAt(column_, row_);
    std::size_t run = 0;
    while (run < room && IsPrintableAscii(bytes[run])) {
      row[run].bytes = {bytes[run], 0, 0, 0};
      row[run].size = 1;
      ++run;
    }
    if (run > 0) {
      changed_[static_cast<std::size_t>(row_ - 1)] = 1;
      bytes.remove_prefix(run);
      if (column_ + static_cast<int>(run) <= width_) {
        column_ += static_cast<int>(run);
      } else {
        NextRow();
      }
      continue;
    }
    Cell cell;
    const Sequence next = NextSequence(bytes);
    if (next.showable) {
      std::copy_n(bytes.begin(), next.size, cell.bytes.begin());
      cell.size = static_cast<std::uint8_t>(next.size);
    } else {
      cell.bytes[0] = '?';  // a control code or a stray byte never reaches the terminal
    }
    bytes.remove_prefix(next.size);
    Put(cell);
  }
}

void Screen::Put(const Cell& cell) {
  CellAt(column_, row_) = cell;
  changed_[static_cast<std::size_t>(row_ - 1)] = 1;
  if (column_ < width_) {
    ++column_;
  } else {
    NextRow();
  }
}

void Screen::EndLine() {
  NextRow();
}

void Screen::NextRow() {
  column_ = 1;
  if (row_ < height_) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{});
  MarkAllChanged();
}

std::string Screen::RowText(int row) const {
  const Cell* cells = &At(1, row);
  const std::size_t last = TrimmedLength(cells, static_cast<std::size_t>(width_));
  // Room for the widest cells, cut to what was written: no growth on the way.
  std::string text(last * sizeof(Cell::bytes), '\0');
  char* out = text.data();
  for (std::size_t column = 0; column < last; ++column) {
    std::memcpy(out, cells[column].bytes.data(), sizeof(Cell::bytes));
    out += cells[column].size;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::vector<std::string> Screen::Rows() const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(height_));
  for (int row = 1; row <= height_; ++row) {
    rows.push_back(RowText(row));
  }
  return rows;
}

void Screen::ForgetChanges() {
  std::fill(changed_.begin(), changed_.end(), 0);
  cleared_ = false;
}

void Screen::MarkAllChanged() {
  std::fill(changed_.begin(), changed_.end(), 1);
}

Item::Item(char character) : own_{character}, ownSize_(1) {}

Item::Item(std::int32_t number) {
  ownSize_ = static_cast<std::size_t>(
      std::to_chars(own_.data(), own_.data() + own_.size(), number).ptr - own_.data());
}

Item::Item(std::uint8_t number) {
  ownSize_ = static_cast<std::size_t>(
      std::to_chars(own_.data(), own_.data() + own_.size(), unsigned{number}).ptr - own_.data());
}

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
