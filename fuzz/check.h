// SPDX-License-Identifier: MIT
// What the fuzz targets share: a loud failure, a byte reader for the input, the model of the
// console's rules (tests/model, which the terminal tests' expected screens come from too) held
// against the tool's screen model, and a tiny terminal that plays back the encoder's bytes and
// refuses any sequence the encoder is not meant to send.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console_model.h"
#include "platform/char_width.h"
#include "platform/posix/terminal_encoder.h"
#include "platform/screen.h"

namespace console_model {

static_assert(kCellBytes == platform::Screen::kCellBytes);

// The tool's screen cell as the model's: its code read as the encoder reads it, the text of the
// character and the columns it takes (a right half 0, blank past the row's end).
inline Glyph GlyphOf(const platform::Screen& screen, int column, int row) {
  const std::span<const platform::Screen::Code> cells = screen.RowCodes(row);
  const auto index = static_cast<std::size_t>(column - 1);
  if (index >= cells.size()) {
    return {};
  }
  if (cells[index] == platform::Screen::kRightHalf) {
    return Glyph::RightHalf();
  }
  std::string text;
  screen.AppendText(text, cells[index]);
  const bool wide = index + 1 < cells.size() && cells[index + 1] == platform::Screen::kRightHalf;
  return {text, wide ? 2 : 1};
}

inline bool operator==(const Glyph& one, const Glyph& other) {
  return one.width == other.width && one.Text() == other.Text();
}

}  // namespace console_model

namespace fuzzcheck {

using console_model::CodePoint;
using console_model::Glyph;
using console_model::IsControl;
using console_model::WellFormedLength;

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property violated: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  [");
    for (const char c : detail) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        std::fputc(byte, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", byte);
      }
    }
    std::fprintf(stderr, "]\n");
  }
  std::abort();
}

inline void Require(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) {
    Fail(what, detail);
  }
}

// Takes the fuzzer's bytes from the front; zeros once they run out.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Empty() const { return bytes_.empty(); }
  std::uint8_t Byte() {
    if (bytes_.empty()) {
      return 0;
    }
    const std::uint8_t byte = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return byte;
  }
  std::string Text(std::size_t most) {
    const std::size_t size = std::min(most, bytes_.size());
    std::string text(reinterpret_cast<const char*>(bytes_.data()), size);
    bytes_ = bytes_.subspan(size);
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Text made of the characters whose columns matter, one chosen by each byte of `choices`, so
// that wide ones, marks and hidden ones meet each other, the edges and each other's halves far
// more often than in random bytes: wide and fullwidth, marks (Mn, Me, Hangul jamo, one that is
// also wide), a spacing mark, the hidden (bidirectional controls, a variation selector, U+034F,
// a Hangul filler, a zero-width space), controls and broken sequences, and plain text.
inline std::string FromAlphabet(std::string_view choices) {
  static constexpr std::array<std::string_view, 32> kAlphabet{
      "a",
      " ",
      "\"",
      "?",
      "\xC3\xA9",
      "\xE6\x97\xA5",      // U+65E5, wide
      "\xE4\xB8\x80",      // U+4E00, wide
      "\xEF\xBC\xA1",      // U+FF21, fullwidth
      "\xE3\x80\x80",      // U+3000, a wide space
      "\xF0\x9F\x98\x80",  // U+1F600, an emoji
      "\xF0\x9F\x87\xAF",  // U+1F1EF, a regional indicator: one column
      "\xCC\x81",          // U+0301, combining acute
      "\xE0\xA5\x8D",      // U+094D, Devanagari virama
      "\xD6\xB8",          // U+05B8, a Hebrew point
      "\xE0\xB8\xB1",      // U+0E31, a Thai vowel sign
      "\xE2\x83\x9D",      // U+20DD, enclosing circle (Me)
      "\xE3\x80\xAA",      // U+302A, a mark that is also wide
      "\xE1\x85\xA1",      // U+1161, a Hangul medial jamo
      "\xE0\xA4\xBE",      // U+093E, a spacing mark: one column
      "\xE2\x80\xAE",      // U+202E, right-to-left override
      "\xE2\x81\xA6",      // U+2066, left-to-right isolate
      "\xD8\x9C",          // U+061C, Arabic letter mark
      "\xEF\xB8\x8F",      // U+FE0F, a variation selector
      "\xCD\x8F",          // U+034F, a mark that is hidden
      "\xE1\x85\xA0",      // U+1160, the Hangul filler
      "\xE2\x80\x8B",      // U+200B, zero-width space
      "\xF3\xB0\x80\x80",  // U+F0000, private use: one column
      "\x1b",
      "\n",
      "\xC2\x9B",
      "\xFF",
      "\xE2\x82"};
  std::string text;
  for (const char choice : choices) {
    text += kAlphabet[static_cast<unsigned char>(choice) % kAlphabet.size()];
  }
  return text;
}

// The model, and its cells and cursor held against the tool's screen.
class Model : public console_model::Model {
 public:
  using console_model::Model::Model;

  // Every cell, the text of every row, and the cursor.
  void RequireSameAs(const platform::Screen& screen) const {
    for (int r = 1; r <= Height(); ++r) {
      for (int c = 1; c <= Width(); ++c) {
        if (!(At(c, r) == console_model::GlyphOf(screen, c, r))) {
          Fail("cell differs from the model", screen.RowText(r));
        }
      }
      Require(screen.RowText(r) == RowText(r), "row text differs from the row's cells", RowText(r));
    }
    Require(screen.CursorColumn() == column && screen.CursorRow() == row,
            "cursor differs from the model");
  }
};

// A terminal of the screen's size that takes only what the encoder may send: CSI r;c H with
// both inside the window, CSI H, CSI K, CSI 2 J, CR, LF from the first column, and printable UTF-8:
// a character of one or two columns, then any marks that join it. It never wraps by itself: text
// after the last column would be left to the terminal's own deferred wrap, which the encoder must
// not rely on, and neither may a wide character start in the last column. After a character outside
// ASCII only more of them (and their marks) or a placement may follow: a terminal may give them
// other columns than the table does, so where the cursor went is not sure. A line feed on the
// bottom row scrolls.
class Terminal {
 public:
  Terminal(int width, int height)
      : width_(width),
        height_(height),
        cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  void Play(std::string_view bytes) {
    const std::string_view all = bytes;
    while (!bytes.empty()) {
      const char lead = bytes[0];
      if (lead == '\x1b' || lead == '\r' || lead == '\n') {
        lastCell_ = kNone;  // a mark after any of these has no character to join
      }
      if (lead == '\x1b') {
        bytes = Sequence(bytes, all);
        continue;
      }
      if (!sure_) {
        // A run of characters outside ASCII may go on (with their marks); anything else needs
        // to know where the cursor is.
        Require(static_cast<unsigned char>(lead) >= 0x80 || StartsJoinedCell(bytes),
                "encoder wrote after a character outside ASCII without placing the cursor", all);
      }
      if (lead == '\r') {
        column_ = 1;
        pendingWrap_ = false;
        bytes.remove_prefix(1);
        continue;
      }
      if (lead == '\n') {
        // Alone, a line feed may or may not return the carriage (the terminal's ONLCR): only
        // after a carriage return do both readings agree.
        Require(column_ == 1 && !pendingWrap_, "line feed away from the first column", all);
        if (row_ < height_) {
          ++row_;
        } else {  // the bottom row: the screen scrolls up one row
          cells_.erase(cells_.begin(), cells_.begin() + width_);
          cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        }
        bytes.remove_prefix(1);
        continue;
      }
      const std::size_t size = WellFormedLength(bytes);
      Require(size != 0, "encoder sent a byte that is not well-formed UTF-8", all);
      const std::string_view character = bytes.substr(0, size);
      bytes.remove_prefix(size);
      Require(!IsControl(character), "encoder sent a control code other than its own", all);
      const platform::CharWidth width = platform::WidthOf(CodePoint(character));
      Require(width != platform::CharWidth::Placeholder, "encoder sent a hidden character", all);
      if (width == platform::CharWidth::Joining) {
        Require(lastCell_ != kNone, "encoder sent a mark with no character before it", all);
        Require(cells_[lastCell_].Join(character), "encoder sent more marks than a cell holds",
                all);
        sure_ = false;
        continue;
      }
      Put(character, width == platform::CharWidth::Two ? 2 : 1, all);
    }
  }

  // The terminal shows what the model holds, cell for cell, and its cursor where the model's is.
  void RequireShows(const platform::Screen& screen) const {
    for (int row = 1; row <= height_; ++row) {
      for (int column = 1; column <= width_; ++column) {
        if (!(Cell(column, row) == console_model::GlyphOf(screen, column, row))) {
          Fail("terminal differs from the screen model", screen.RowText(row));
        }
      }
    }
    Require(
        column_ == screen.CursorColumn() && row_ == screen.CursorRow() && !pendingWrap_ && sure_,
        "terminal cursor differs from the screen model");
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // An ASCII character with a mark joined to it is a cell outside ASCII too.
  static bool StartsJoinedCell(std::string_view bytes) {
    const std::string_view rest = bytes.substr(1);
    const std::size_t size = rest.empty() ? 0 : WellFormedLength(rest);
    return size > 0 &&
           platform::WidthOf(CodePoint(rest.substr(0, size))) == platform::CharWidth::Joining;
  }

  void Put(std::string_view character, int columns, std::string_view all) {
    Require(!pendingWrap_, "encoder wrote past the last column", all);
    Require(column_ + columns - 1 <= width_, "encoder wrote a wide character in the last column",
            all);
    // As terminals do, writing over either half of a wide character blanks the other half.
    for (int column = column_; column < column_ + columns; ++column) {
      if (Cell(column, row_).width == 0) {
        Cell(column - 1, row_) = Glyph();
      } else if (Cell(column, row_).width == 2) {
        Cell(column + 1, row_) = Glyph();
      }
    }
    Cell(column_, row_) = Glyph(character, columns);
    lastCell_ = Index(column_, row_);
    sure_ = character.size() == 1;
    if (columns == 2) {
      Cell(column_ + 1, row_) = Glyph::RightHalf();
    }
    if (column_ + columns <= width_) {
      column_ += columns;
    } else {
      pendingWrap_ = true;  // the cursor stays on the last column
    }
  }

  // One escape sequence at the front of `bytes`; returns what follows it.
  std::string_view Sequence(std::string_view bytes, std::string_view all) {
    Require(bytes.size() >= 3 && bytes[1] == '[', "escape that is not the encoder's CSI", all);
    bytes.remove_prefix(2);
    std::vector<int> numbers;
    int number = -1;
    while (!bytes.empty() && ((bytes[0] >= '0' && bytes[0] <= '9') || bytes[0] == ';')) {
      if (bytes[0] == ';') {
        Require(number >= 0, "empty CSI parameter", all);
        numbers.push_back(number);
        number = -1;
      } else {
        number = (number < 0 ? 0 : number * 10) + (bytes[0] - '0');
        Require(number <= 100000, "CSI parameter out of any window", all);
      }
      bytes.remove_prefix(1);
    }
    if (number >= 0) {
      numbers.push_back(number);
    }
    Require(!bytes.empty(), "CSI without its final byte", all);
    const char final = bytes[0];
    bytes.remove_prefix(1);
    Require(sure_ || final == 'H', "erase after a character outside ASCII", all);
    if (final == 'H' && numbers.empty()) {
      Place(1, 1, all);
    } else if (final == 'H' && numbers.size() == 2) {
      Place(numbers[1], numbers[0], all);
    } else if (final == 'K' && numbers.empty()) {
      // At the last column after a character, terminals differ on whether that character goes;
      // from the right half of a wide one, on what becomes of its left half.
      Require(!pendingWrap_, "erase to the end of the row at the last column", all);
      Require(Cell(column_, row_).width != 0, "erase from the right half of a wide character", all);
      for (int column = column_; column <= width_; ++column) {
        Cell(column, row_) = Glyph();
      }
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2) {
      Require(!pendingWrap_, "erase of the screen with a wrap pending", all);
      std::fill(cells_.begin(), cells_.end(), Glyph());
    } else {
      Fail("CSI sequence the encoder does not own", all);
    }
    return bytes;
  }

  void Place(int column, int row, std::string_view all) {
    Require(column >= 1 && column <= width_ && row >= 1 && row <= height_,
            "cursor placed outside the window", all);
    column_ = column;
    row_ = row;
    pendingWrap_ = false;
    sure_ = true;
  }

  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(column - 1);
  }
  Glyph& Cell(int column, int row) { return cells_[Index(column, row)]; }
  const Glyph& Cell(int column, int row) const { return cells_[Index(column, row)]; }

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  bool pendingWrap_ = false;
  bool sure_ = true;              // false after a character outside ASCII, until a placement
  std::size_t lastCell_ = kNone;  // the cell the last character went to, while marks may join
  std::vector<Glyph> cells_;
};

// A screen and the encoder that draws it, as the console holds them.
struct Console {
  Console(int width, int height) : screen(width, height) {}
  platform::Screen screen;
  platform::TerminalEncoder encoder;
};

// What the console sends for one statement.
inline std::string RenderStatement(Console& console, bool everything) {
  std::string out;
  console.encoder.Append(out, console.screen, everything);
  console.screen.ForgetChanges();
  return out;
}

}  // namespace fuzzcheck
