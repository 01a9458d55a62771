// What the viewer needs from the machine: a text console, the command line, block reads of a
// file, the pending I/O status with its fatal report, and the end of the run. No system type
// appears here, so another operating system is another implementation file behind this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The console's rules, kept apart from any terminal so they can be checked at any size.
// Columns and rows count from 1 at the top-left. One cell holds one character: a printable
// ASCII byte, a whole UTF-8 sequence, or '?' for a control character or a stray byte.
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
  // Past the last column the cursor goes at once to column 1 of the next row.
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

  struct Cell {
    std::array<char, 4> bytes{' '};
    std::uint8_t size = 1;
    std::string_view Text() const { return {bytes.data(), size}; }
    bool IsAscii() const { return size == 1; }
  };
  Cell At(int column, int row) const;
  // Cells of the row up to the last one that is not blank.
  int TrimmedWidth(int row) const;

 private:
  void PutAscii(std::string_view run);
  void MarkChanged(int row);
  void MarkAllChanged();
  void PutMultiByte(const Cell& cell);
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
  // the character itself, or kMultiByteMark for a longer UTF-8 character, which is kept in
  // multiByte_. Only the part of each row up to used_ is kept. An 80 by 25 screen needs no
  // allocation.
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

// Whether a terminal shows the character in exactly one column; one that takes none or two is
// shown as '?', since a cell of the model holds one column.
bool TakesOneColumn(std::uint32_t point);

// The bytes that draw the screen on a terminal, apart from any device: an erase of the whole
// screen after a Clear or when `everything`, then each row changed since the last ForgetChanges
// (every row when `everything`), placed with CSI row;column H and ended with CSI K. The cells'
// text holds no control code, so these are the only sequences sent.
void AppendChanges(std::string& out, const Screen& screen, bool everything);
// CSI row;column H.
void AppendPlacement(std::string& out, int column, int row);

// One item of an output statement: a byte string, one character or a number in decimal.
class Item {
 public:
  Item(std::string_view text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  Item(const char* text) : text_(text) {}       // NOLINT(google-explicit-constructor)
  Item(char character);                         // NOLINT(google-explicit-constructor)
  Item(std::int32_t number);                    // NOLINT(google-explicit-constructor)
  Item(std::uint8_t number);                    // NOLINT(google-explicit-constructor)

  std::string_view Text() const {
    return ownSize_ == 0 ? text_ : std::string_view(own_.data(), ownSize_);
  }

 private:
  std::string_view text_;
  std::array<char, 12> own_{};  // "-2147483648" is the longest
  std::size_t ownSize_ = 0;     // nonzero when the text is held in own_
};

// The console. Each call of Write or WriteLine is one output statement: its text is on the
// screen when it returns, and a pending break ends the run there.
void ClearWindow();
void PlaceCursor(std::uint8_t column, std::uint8_t row);
void Write(std::initializer_list<Item> items);
void WriteLine(std::initializer_list<Item> items);
void EndLine();
// Waits for one key press, without echo.
void ReadKey();

// The command line.
int ArgumentCount();
std::string_view Argument(int index);

// A file opened for reading in blocks of one-byte records.
struct BlockFile {
  std::intptr_t handle = -1;
};

// A failure leaves its code as the pending I/O status and the file closed.
void OpenFile(BlockFile& file, std::string_view name);
// Reads up to buffer.size() bytes from the current position; fewer at the end of the file.
std::size_t ReadBlock(BlockFile& file, std::span<std::uint8_t> buffer);
void CloseFile(BlockFile& file);

// Returns the pending I/O status and resets it to 0.
int TakeIoStatus();

// Where a check stands in the program, printed by the fatal I/O error report.
struct CheckSite {
  std::uint16_t segment;
  std::uint16_t offset;
};
// Ends the run with the fatal I/O error report when an I/O status is pending.
void CheckIo(CheckSite site);

// Sets up the console, runs the body and ends the run with the status it returns or with the
// status of an earlier end (fatal I/O error, break). The console is put back on every way out.
int RunProgram(int argc, char** argv, int (*body)());

// For tests: a console of the given size with no terminal behind it, and its screen.
void UseHeadlessConsole(int width, int height);
const Screen& ConsoleScreen();

// The exact fatal I/O error report line for a code and a site.
std::string FatalIoReport(int code, CheckSite site);

}  // namespace platform
