// SPDX-License-Identifier: MIT
// The screen model, with the console's rules for writing, wrapping, scrolling and placing, and
// the cleaning of outside text where it enters a cell.
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/char_width.h"

namespace platform {

namespace {

struct Sequence {
  std::size_t size;  // bytes taken from the text, at least 1
  CharWidth width;   // Hidden: the cell shows '?'
};

// The character at the start of `bytes`: one valid UTF-8 sequence with its width, or a single
// stray byte (invalid, overlong, surrogate, truncated), which is never shown.
Sequence NextSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {1, lead >= 0x20 && lead != 0x7F ? CharWidth::One : CharWidth::Hidden};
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
    return {1, CharWidth::Hidden};
  }
  if (bytes.size() < size) {
    return {1, CharWidth::Hidden};
  }
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0U) != 0x80U) {
      return {1, CharWidth::Hidden};
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  const bool overlong = (size == 3 && point < 0x800) || (size == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF) {
    return {1, CharWidth::Hidden};
  }
  return {size, WidthOf(point)};  // C1 controls are Hidden there
}

bool IsPrintableAscii(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 0x20 && code < 0x7F;
}

// Nonzero when a byte among the eight at `bytes` is not printable ASCII: below 0x20, or
// reaching 0x80 once 1 is added (0x7F and above). Exact for the word as a whole.
std::uint64_t UnprintableBits(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHighBits;
  const std::uint64_t above = ((word + kOnes) | word) & kHighBits;
  return below | above;
}

// Length of the run of printable ASCII at the front of `bytes`, at most `limit`.
std::size_t PrintableRun(const char* bytes, std::size_t limit) {
  if (limit >= 8) {
    // Nearly always all of it is plain text: check every word without a branch, the last one
    // overlapping, and look byte by byte only when something else is there.
    std::uint64_t found = UnprintableBits(bytes + limit - 8);
    for (std::size_t at = 0; at + 8 < limit; at += 8) {
      found |= UnprintableBits(bytes + at);
    }
    if (found == 0) {
      return limit;
    }
  }
  std::size_t run = 0;
  while (run < limit && IsPrintableAscii(bytes[run])) {
    ++run;
  }
  return run;
}

// Stand in the text for a cell whose text is kept apart, and for the right half of a character
// two columns wide; never printable ASCII.
constexpr char kMultiByteMark = '\x80';
constexpr char kRightHalf = '\x81';

}  // namespace

// No cell past a row's used part is read (see BlankUpToCursor), and used_ is set below.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
Screen::Screen(int width, int height)
    : width_(std::clamp(width, 1, kLargestSide)),
      height_(std::clamp(height, 1, kLargestSide)),
      text_(inlineText_.data()) {
  const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (cells > inlineText_.size()) {
    heapText_.resize(cells);
    text_ = heapText_.data();
  }
  std::fill_n(used_.begin(), height_, 0);
}

Screen::Cell Screen::At(int column, int row) const {
  if (column > used_[static_cast<std::size_t>(row - 1)]) {
    return Cell{};
  }
  const std::size_t index = Index(column, row);
  if (text_[index] == kRightHalf) {
    Cell half;
    half.size = 0;
    half.width = 0;
    return half;
  }
  if (text_[index] == kMultiByteMark) {
    const auto kept = std::find_if(multiByte_.begin(), multiByte_.end(),
                                   [&](const MultiByteCell& each) { return each.index == index; });
    if (kept != multiByte_.end()) {
      return kept->cell;
    }
  }
  Cell cell;
  cell.bytes[0] = text_[index];
  return cell;
}

int Screen::TrimmedWidth(int row) const {
  const char* text = &text_[Index(1, row)];
  int last = used_[static_cast<std::size_t>(row - 1)];
  while (last > 0 && text[last - 1] == ' ') {
    --last;
  }
  return last;
}

void Screen::Clear() {
  std::fill_n(used_.begin(), height_, 0);
  multiByte_.clear();
  ForgetChanges();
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
    // Printable ASCII, nearly all the tool writes, goes in as many cells as the row has left.
    const auto room = std::min(bytes.size(), static_cast<std::size_t>(width_ - column_ + 1));
    const std::size_t run = PrintableRun(bytes.data(), room);
    if (run > 0) {
      PutAscii(bytes.substr(0, run));
      bytes.remove_prefix(run);
      continue;
    }
    bytes.remove_prefix(PutCharacter(bytes));
  }
}

// Kept apart from Write, so that the plain text nearly every statement is goes through a
// frame without a cell on the stack, which the stack protector would guard on every call.
std::size_t Screen::PutCharacter(std::string_view bytes) {
  const Sequence next = NextSequence(bytes);
  const std::string_view character = bytes.substr(0, next.size);
  if (next.width == CharWidth::Joining) {
    Join(character);
  } else if (next.width == CharWidth::Hidden || (next.width == CharWidth::Two && width_ < 2)) {
    PutAscii("?");  // a control code or a stray byte never reaches the terminal
  } else {
    Cell cell;
    std::copy(character.begin(), character.end(), cell.bytes.begin());
    cell.size = static_cast<std::uint8_t>(character.size());
    cell.width = next.width == CharWidth::Two ? 2 : 1;
    if (cell.width == 2 && column_ == width_) {
      PutAscii(" ");  // as terminals do: the last column stays blank, the character moves on
    }
    PutMultiByte(cell);
  }
  return next.size;
}

// The run fits in the row from the cursor on.
void Screen::PutAscii(std::string_view run) {
  BlankUpToCursor();
  const std::size_t index = Index(column_, row_);
  if (!multiByte_.empty()) {
    SplitWideAround(index, index + run.size());
    ForgetMultiByte(index, index + run.size());
  }
  std::copy(run.begin(), run.end(), text_ + index);
  Advance(static_cast<int>(run.size()));
}

void Screen::PutMultiByte(const Cell& cell) {
  BlankUpToCursor();
  const std::size_t index = Index(column_, row_);
  SplitWideAround(index, index + cell.width);
  ForgetMultiByte(index, index + cell.width);
  multiByte_.push_back({index, cell});
  text_[index] = kMultiByteMark;
  if (cell.width == 2) {
    text_[index + 1] = kRightHalf;
  }
  Advance(cell.width);
}

// A mark joins the character before the cursor on its row; with none there it shows as '?'.
void Screen::Join(std::string_view mark) {
  const auto row = static_cast<std::size_t>(row_ - 1);
  int column = column_ - 1;
  if (column >= 1 && column <= used_[row] && text_[Index(column, row_)] == kRightHalf) {
    --column;
  }
  if (column < 1 || column > used_[row]) {
    PutAscii("?");
    return;
  }
  const std::size_t index = Index(column, row_);
  Cell cell = At(column, row_);
  if (cell.size + mark.size() > cell.bytes.size()) {
    return;  // no room left in the cell: the mark is dropped
  }
  std::copy(mark.begin(), mark.end(), cell.bytes.begin() + cell.size);
  cell.size = static_cast<std::uint8_t>(cell.size + mark.size());
  ForgetMultiByte(index, index + 1);
  multiByte_.push_back({index, cell});
  text_[index] = kMultiByteMark;
  MarkChanged(row_);
}

// Writing over either half of a character two columns wide blanks its other half, as on a
// terminal, so no half is left standing alone. Cells [first, last) lie in the cursor's row.
void Screen::SplitWideAround(std::size_t first, std::size_t last) {
  const std::size_t rowStart = Index(1, row_);
  const std::size_t rowUsed = rowStart + used_[static_cast<std::size_t>(row_ - 1)];
  if (first > rowStart && first < rowUsed && text_[first] == kRightHalf) {
    ForgetMultiByte(first - 1, first);
    text_[first - 1] = ' ';
  }
  if (last < rowUsed && text_[last] == kRightHalf) {
    text_[last] = ' ';
  }
}

// Cells past a row's used part hold whatever was there; a write beyond it blanks the gap.
void Screen::BlankUpToCursor() {
  const int used = used_[static_cast<std::size_t>(row_ - 1)];
  if (used < column_ - 1) {
    std::fill(text_ + Index(used + 1, row_), text_ + Index(column_, row_), ' ');
  }
}

// Past the last column the cursor goes at once to the next row.
void Screen::Advance(int cells) {
  const auto row = static_cast<std::size_t>(row_ - 1);
  MarkChanged(row_);
  used_[row] = static_cast<std::uint16_t>(std::max<int>(used_[row], column_ + cells - 1));
  if (column_ + cells <= width_) {
    column_ += cells;
  } else {
    NextRow();
  }
}

void Screen::ForgetMultiByte(std::size_t first, std::size_t last) {
  std::erase_if(multiByte_, [&](const MultiByteCell& kept) {
    return kept.index >= first && kept.index < last;
  });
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
  const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  const auto width = static_cast<std::size_t>(width_);
  // memmove: cells past a row's used part may never have been written.
  std::memmove(text_, text_ + width, cells - width);
  std::copy(used_.begin() + 1, used_.begin() + height_, used_.begin());
  used_[static_cast<std::size_t>(height_ - 1)] = 0;
  if (!multiByte_.empty()) {
    ForgetMultiByte(0, static_cast<std::size_t>(width_));
    for (MultiByteCell& kept : multiByte_) {
      kept.index -= static_cast<std::size_t>(width_);
    }
  }
  MarkAllChanged();
}

std::string Screen::RowText(int row) const {
  std::string text;
  VisitRowText(row, [&](std::string_view piece) { text += piece; });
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
  firstChanged_ = height_ + 1;
  lastChanged_ = 0;
  cleared_ = false;
}

void Screen::MarkChanged(int row) {
  firstChanged_ = std::min(firstChanged_, row);
  lastChanged_ = std::max(lastChanged_, row);
}

void Screen::MarkAllChanged() {
  firstChanged_ = 1;
  lastChanged_ = height_;
}

}  // namespace platform
