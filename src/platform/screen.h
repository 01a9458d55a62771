// SPDX-License-Identifier: MIT
// The screen model: the console's rules for writing, wrapping, scrolling and placing, kept apart
// from any terminal so that they can be checked at any size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/char_width.h"

namespace platform {

// A window's rows of cells, each cell a 32-bit code (see Screen::Code), as a ring, so that a
// scroll moves no cell. The block for all of them is taken at once and never written as a
// whole: the system gives a page of it only once a row in it is written, so memory follows the
// rows used, whatever the window's size. Rows count from 1 at the top, as the window shows them;
// where each is kept stays inside.
class CellRows {
 public:
  using Code = std::uint32_t;
  CellRows() = default;  // no rows
  CellRows(int width, int height)
      : width_(static_cast<std::size_t>(width)),
        cells_(new Code[width_ * static_cast<std::size_t>(height)]),  // NOLINT: left unwritten
        used_(static_cast<std::size_t>(height), 0) {}

  // A row's cells up to the last one used; its storage has room for the whole row.
  std::span<const Code> Row(int row) const { return {Cells(row), Used(row)}; }
  Code* Cells(int row) { return &cells_[Kept(row) * width_]; }
  const Code* Cells(int row) const { return &cells_[Kept(row) * width_]; }
  std::size_t Used(int row) const { return used_[Kept(row)]; }
  void SetUsed(int row, std::size_t used) { used_[Kept(row)] = static_cast<std::uint16_t>(used); }
  // The top rows go, and come back empty as the bottom ones.
  void Scroll(int lines) {
    for (int line = 0; line < lines; ++line) {
      used_[top_] = 0;
      top_ = top_ + 1 == used_.size() ? 0 : top_ + 1;
    }
  }
  void Empty() {
    std::fill(used_.begin(), used_.end(), 0);
    top_ = 0;
  }

 private:
  std::size_t Kept(int row) const {
    const std::size_t index = top_ + static_cast<std::size_t>(row - 1);
    return index >= used_.size() ? index - used_.size() : index;
  }

  std::size_t width_ = 0;
  std::unique_ptr<Code[]> cells_;  // NOLINT(cppcoreguidelines-avoid-c-arrays)
  std::vector<std::uint16_t> used_;
  std::size_t top_ = 0;
};

// The widths a terminal reported for characters whose columns it decides, by code point, and
// a count of the reports that differ from the table, so that a screen drawn before them is
// known to be drawn anew.
class TerminalWidths {
 public:
  // False where the terminal has not reported the character.
  bool Find(std::uint32_t point, CharWidth& width) const;
  void Set(std::uint32_t point, CharWidth width);
  unsigned Changes() const { return changes_; }

 private:
  // Where the point is, or would go.
  std::size_t IndexOf(std::uint32_t point) const;
  std::vector<std::pair<std::uint32_t, CharWidth>> widths_;  // by code point
  unsigned changes_ = 0;
};

// Columns and rows count from 1 at the top-left. A cell holds a printable ASCII byte, a whole
// UTF-8 character with the combining marks that joined it, the right half of a character two
// columns wide, or '?' for a control character, a stray byte or a character that could hide or
// reorder text. Each character takes the columns that terminals give it (char_width.h).
//
// Memory follows what was written (see CellRows): four bytes a cell of the rows written.
class Screen {
 public:
  // Larger sizes are cut to this.
  static constexpr int kLargestSide = 1024;

  // With `reported`, which must outlive it, the screen takes the widths the terminal gave.
  explicit Screen(int width, int height, const TerminalWidths* reported = nullptr);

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
  using Code = CellRows::Code;
  static constexpr Code kBlank = ' ';
  static constexpr Code kRightHalf = 0x01;
  static bool IsAscii(Code code) { return code >= 0x20 && code < 0x7F; }
  // The row's cells up to the last one written; every cell past them is blank.
  std::span<const Code> RowCodes(int row) const { return rows_.Row(row); }
  // The cell's text (nothing for a right half).
  void AppendText(std::string& out, Code code) const;
  // The ASCII cells at the front of `cells` as text; returns how many they were.
  static std::size_t AppendAscii(std::string& out, std::span<const Code> cells);
  // The row's characters with trailing blanks removed.
  void AppendRowText(std::string& out, int row) const;
  std::string RowText(int row) const;
  // One entry per row, for comparing a whole screen.
  std::vector<std::string> Rows() const;
  // Cells of the row up to the last one that is not blank.
  int TrimmedWidth(int row) const;

  // Damage since the last ForgetChanges, for a renderer that redraws only what changed: a
  // clear, how many rows the window scrolled (at most its height), and the rows written, top to
  // bottom, in the window's rows as they are now.
  bool WasCleared() const { return cleared_; }
  int Scrolls() const { return scrolls_; }
  std::span<const int> ChangedRows() const { return changed_; }
  void ForgetChanges();
  // Every row counts as changed, and nothing else: for a model written anew in place of the
  // one the terminal shows, so that what differs is drawn.
  void ChangedEverywhere();

  // Room for a character and a few marks; marks past it are dropped, as terminals drop them.
  static constexpr std::size_t kCellBytes = 16;

  // The characters whose columns the terminal decides (see Dispute in char_width.h): each
  // takes the width the terminal reported (TerminalWidths), or the table's until it has. A
  // screen made with the reported widths keeps one question for each such character it wrote
  // and the terminal has not reported, in the order they came.
  struct Question {
    std::uint32_t point;
    // What to write at the start of a row to learn its columns: the character, after a base
    // where it is a mark or one that terminals may take for one.
    std::string sample;
    bool afterBase;
    CharWidth table;  // the width it takes until the terminal has said
    // The width the character takes where the sample moved the cursor that many columns along
    // its row (negative: off the row). A placeholder where no cell could show what the
    // terminal did: no column for a character, more than two, or off the row.
    CharWidth WidthFor(int columns) const;
  };
  std::span<const Question> Questions() const { return questions_; }

 private:
  // A character and its marks.
  struct Joined {
    std::array<char, kCellBytes> bytes{};
    std::uint8_t size = 0;
  };

  struct Sequence;
  Sequence NextSequence(std::string_view bytes) const;
  Joined Spelled(Code code) const;
  void PutCharacter(std::string_view character, CharWidth width);
  std::size_t PutAscii(std::string_view bytes);
  void NoteQuestion(std::string_view character, const Sequence& sequence);
  const Question* Asked(std::uint32_t point) const;
  void PutCode(Code code, int cells);
  Code* MakeRoom(std::size_t cells);
  void Advance(std::size_t cells);
  void Join(std::string_view mark);
  void MarkChanged();
  void NextRow();

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  CellRows rows_;
  std::vector<Joined> joined_;  // never changed once made, so a code never shows two texts
  std::vector<int> changed_;    // the changed rows, in order
  int scrolls_ = 0;
  bool cleared_ = false;
  const TerminalWidths* reported_;  // null: the table's widths, and no questions
  std::vector<Question> questions_;
};

}  // namespace platform
