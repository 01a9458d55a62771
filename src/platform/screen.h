// SPDX-License-Identifier: MIT
// The screen model: the console's rules for writing, wrapping, scrolling and placing, kept apart
// from any terminal so that they can be checked at any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Columns and rows count from 1 at the top-left. A cell holds a printable ASCII byte, a whole
// UTF-8 character with the combining marks that joined it, the right half of a character two
// columns wide, or '?' for a control character, a stray byte or a character that could hide or
// reorder text. Each character takes the columns that terminals give it (char_width.h).
class Screen {
 public:
  // Larger sizes are cut to this, which bounds the model's memory.
  static constexpr int kLargestSide = 1024;

  Screen(int width, int height);
  // The cells may live inside the object, so a copy would point into the original.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

  void Clear();
  // Does nothing when the position lies outside the window.
  void PlaceCursor(int column, int row);
  // Past the last column the cursor goes at once to column 1 of the next row. A character two
  // columns wide that would start in the last column leaves it blank and starts the next row.
  // A combining mark joins the character before it on the row, or shows as '?' with none.
  void Write(std::string_view bytes);
  // Scrolls the window up one row when the cursor is on the bottom row.
  void EndLine();

  // The row's characters with trailing blanks removed.
  std::string RowText(int row) const;
  // Calls `piece` with the same text in one or more pieces, without copying it.
  template <typename Piece>
  void VisitRowText(int row, Piece&& piece) const {
    const int last = TrimmedWidth(row);
    if (multiByte_.empty()) {
      piece(std::string_view(&text_[Index(1, row)], static_cast<std::size_t>(last)));
      return;
    }
    for (int column = 1; column <= last; ++column) {
      piece(At(column, row).Text());
    }
  }
  // One entry per row, for comparing a whole screen.
  std::vector<std::string> Rows() const;

  // Damage since the last ForgetChanges, for a renderer that redraws only what changed.
  bool WasCleared() const { return cleared_; }
  bool RowChanged(int row) const { return row >= firstChanged_ && row <= lastChanged_; }
  void ForgetChanges();

  // Room for a character and a few marks; marks past it are dropped, as terminals drop them.
  static constexpr std::size_t kCellBytes = 16;
  struct Cell {
    std::array<char, kCellBytes> bytes{' '};
    std::uint8_t size = 1;   // 0 for the right half of a character two columns wide
    std::uint8_t width = 1;  // columns the text takes: 1 or 2, 0 for a right half
    std::string_view Text() const { return {bytes.data(), size}; }
    bool IsAscii() const { return size == 1; }
    bool operator==(const Cell& other) const {
      return width == other.width && Text() == other.Text();
    }
  };
  Cell At(int column, int row) const;
  // Cells of the row up to the last one that is not blank.
  int TrimmedWidth(int row) const;

 private:
  void PutAscii(std::string_view run);
  [[gnu::noinline]] std::size_t PutCharacter(std::string_view bytes);
  void MarkChanged(int row);
  void MarkAllChanged();
  void PutMultiByte(const Cell& cell);
  void Join(std::string_view mark);
  void SplitWideAround(std::size_t first, std::size_t last);
  void BlankUpToCursor();
  void Advance(int cells);
  void NextRow();
  void ForgetMultiByte(std::size_t first, std::size_t last);
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column - 1);
  }

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  // One byte a cell, so that the ASCII text the tool writes goes in and out a row at a time:
  // the character itself, kMultiByteMark for any other cell text, which is kept in
  // multiByte_, or kRightHalf beside a character two columns wide. Only the part of each row up to
  // used_ is kept. An 80 by 25 screen needs no allocation.
  static constexpr std::size_t kInlineCells = std::size_t{80} * 25;
  std::array<char, kInlineCells> inlineText_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  std::vector<char> heapText_;
  char* text_;
  struct MultiByteCell {
    std::size_t index = 0;
    Cell cell;
  };
  std::vector<MultiByteCell> multiByte_;
  // Per row: every cell past this many is blank.
  std::array<std::uint16_t, kLargestSide> used_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  // The rows changed since ForgetChanges lie in this range; empty when first > last.
  int firstChanged_ = 1;
  int lastChanged_ = 0;
  bool cleared_ = false;
};

}  // namespace platform
