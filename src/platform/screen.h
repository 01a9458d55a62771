// SPDX-License-Identifier: MIT
// The screen model: the console's rules for writing, wrapping, scrolling and placing, kept apart
// from any terminal so that they can be checked at any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Columns and rows count from 1 at the top-left. A cell holds a printable ASCII byte, a whole
// UTF-8 character with the combining marks that joined it, the right half of a character two
// columns wide, or '?' for a control character, a stray byte or a character that could hide or
// reorder text. Each character takes the columns that terminals give it (char_width.h).
//
// Memory follows what was written: a row holds its cells only up to the last one written, four
// bytes each, so a window of any size costs little more than its text.
class Screen {
 public:
  // Larger sizes are cut to this.
  static constexpr int kLargestSide = 1024;

  Screen(int width, int height);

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

  // A cell as one number: a printable ASCII byte; the UTF-8 bytes of one other character, the
  // first in the low byte; kRightHalf; or a character with marks, kept apart. Two cells with
  // the same code show the same; a cell whose marks changed gets a new code.
  using Code = std::uint32_t;
  static constexpr Code kBlank = ' ';
  static constexpr Code kRightHalf = 0x01;
  static bool IsAscii(Code code) { return code >= 0x20 && code < 0x7F; }
  // The row's cells up to the last one written; every cell past them is blank.
  std::span<const Code> RowCodes(int row) const { return RowAt(row).cells; }
  // The cell's text (nothing for a right half).
  void AppendText(std::string& out, Code code) const;
  // The row's characters with trailing blanks removed.
  void AppendRowText(std::string& out, int row) const;
  std::string RowText(int row) const;
  // One entry per row, for comparing a whole screen.
  std::vector<std::string> Rows() const;
  // Cells of the row up to the last one that is not blank.
  int TrimmedWidth(int row) const;

  // Damage since the last ForgetChanges, for a renderer that redraws only what changed: a
  // clear, how many rows the window scrolled (at most its height), and the rows written, in
  // the window's rows as they are now.
  bool WasCleared() const { return cleared_; }
  int Scrolls() const { return scrolls_; }
  bool RowChanged(int row) const { return RowAt(row).changed; }
  // Fills `rows` with the changed rows, top to bottom.
  void ChangedRows(std::vector<int>& rows) const;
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

 private:
  struct Row {
    std::vector<Code> cells;
    bool changed = false;
  };
  // A character and its marks.
  struct Joined {
    std::array<char, kCellBytes> bytes{};
    std::uint8_t size = 0;
  };

  // The window's rows are a ring: a scroll moves its top, not the rows.
  Row& RowAt(int row) { return rows_[Physical(row)]; }
  const Row& RowAt(int row) const { return rows_[Physical(row)]; }
  std::size_t Physical(int row) const {
    std::size_t index = top_ + static_cast<std::size_t>(row - 1);
    return index >= rows_.size() ? index - rows_.size() : index;
  }
  Joined Spelled(Code code) const;
  std::size_t PutCharacter(std::string_view bytes);
  void PutAscii(std::string_view run);
  void PutCode(Code code, int cells);
  std::vector<Code>& MakeRoom(int cells);
  void Join(std::string_view mark);
  void MarkChanged();
  void NextRow();

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  std::vector<Row> rows_;
  std::size_t top_ = 0;
  std::vector<Joined> joined_;  // never changed once made, so a code never shows two texts
  std::vector<int> changed_;    // rows_ indices of the changed rows
  int scrolls_ = 0;
  bool cleared_ = false;
};

}  // namespace platform
