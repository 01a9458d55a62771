// SPDX-License-Identifier: MIT
// The console's rules written out a second way, apart from the tool's screen model, for the
// tests to hold it against: which bytes make a character and how many columns it takes, and
// a window of cells with a cursor that wraps, scrolls and places as the console does. Only the
// generated width table is shared with the tool; it is checked against Unicode's data alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/char_width.h"

namespace console_model {

// A cell keeps this many bytes of a character and the marks that joined it.
inline constexpr std::size_t kCellBytes = 16;

// What one cell holds: a character and the marks that joined it, and the columns it takes.
struct Glyph {
  std::array<char, kCellBytes> bytes{' '};
  std::uint8_t size = 1;
  std::uint8_t width = 1;  // 1 or 2, 0 for the right half of a character two columns wide

  Glyph() = default;
  Glyph(std::string_view text, int columns)
      : size(static_cast<std::uint8_t>(text.size())), width(static_cast<std::uint8_t>(columns)) {
    std::copy(text.begin(), text.end(), bytes.begin());
  }
  static Glyph RightHalf() { return {{}, 0}; }

  std::string_view Text() const { return {bytes.data(), size}; }
  // False when the cell has no room left for the mark.
  bool Join(std::string_view mark) {
    if (size + mark.size() > bytes.size()) {
      return false;
    }
    std::copy(mark.begin(), mark.end(), bytes.begin() + size);
    size = static_cast<std::uint8_t>(size + mark.size());
    return true;
  }
};

// Length of the well-formed UTF-8 sequence at the front, 0 when there is none: the byte ranges
// of the Unicode standard's table of well-formed sequences, not a decoded code point.
inline std::size_t WellFormedLength(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto inRange = [&](std::size_t i, unsigned low, unsigned high) {
    return i < text.size() && at(i) >= low && at(i) <= high;
  };
  const unsigned lead = at(0);
  if (lead <= 0x7F) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return inRange(1, 0x80, 0xBF) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return inRange(1, low, high) && inRange(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return inRange(1, low, high) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// A control character as a terminal would act on it: C0, DEL, or C1 (U+0080 to U+009F, which
// in UTF-8 is C2 80 to C2 9F). The width table hides these too; this does not rely on it.
inline bool IsControl(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) {
    return lead < 0x20 || lead == 0x7F;
  }
  return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

// The code point of a well-formed sequence.
inline std::uint32_t CodePoint(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) {
    return lead;
  }
  std::uint32_t point = lead & (0x7FU >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    point = (point << 6U) | (static_cast<unsigned char>(sequence[i]) & 0x3FU);
  }
  return point;
}

// One character of written text as the console takes it.
struct Piece {
  enum Kind : std::uint8_t { kOne, kTwo, kMark };
  std::string_view text;  // "?" for what is never shown
  Kind kind;
};

// How the terminal draws the characters whose columns it decides (platform::Dispute), once the
// tool has asked it: the columns it gives each of them on its own, by code point. A character
// not in it takes the table's width, as with a terminal that does not answer.
using TerminalColumns = std::map<std::uint32_t, int>;

// A character the terminal draws in no column, or in more than two, shows as '?'; a mark, or
// a character terminals may take for one, joins the character before it when the terminal
// gives it no column of its own.
inline platform::CharWidth DrawnWidth(std::uint32_t point, const TerminalColumns& terminal) {
  using platform::CharWidth;
  const platform::CharClass kind = platform::ClassOf(point);
  const auto drawn = terminal.find(point);
  if (kind.dispute == platform::Dispute::None || drawn == terminal.end()) {
    return kind.width;
  }
  const int columns = drawn->second;
  if (kind.width == CharWidth::Joining || kind.dispute == platform::Dispute::Terminals) {
    return columns == 0   ? CharWidth::Joining
           : columns == 1 ? CharWidth::One
                          : CharWidth::Placeholder;
  }
  return columns == 1 ? CharWidth::One : columns == 2 ? CharWidth::Two : CharWidth::Placeholder;
}

// What writing `text` puts on the screen, a character at a time: each well-formed sequence that
// is no control, with the columns the terminal gives it, or one "?" (a whole control or
// hidden sequence, or a single byte that starts no well-formed sequence).
inline std::vector<Piece> PiecesOf(std::string_view text, const TerminalColumns& terminal = {}) {
  std::vector<Piece> pieces;
  while (!text.empty()) {
    const std::size_t size = WellFormedLength(text);
    if (size == 0) {
      pieces.push_back({"?", Piece::kOne});
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, size);
    text.remove_prefix(size);
    const platform::CharWidth width = IsControl(sequence)
                                          ? platform::CharWidth::Placeholder
                                          : DrawnWidth(CodePoint(sequence), terminal);
    switch (width) {
      case platform::CharWidth::One:
        pieces.push_back({sequence, Piece::kOne});
        break;
      case platform::CharWidth::Two:
        pieces.push_back({sequence, Piece::kTwo});
        break;
      case platform::CharWidth::Joining:
        pieces.push_back({sequence, Piece::kMark});
        break;
      case platform::CharWidth::Placeholder:
        pieces.push_back({"?", Piece::kOne});
        break;
    }
  }
  return pieces;
}

// The console's rules, kept as plain as possible: cells in row order, how far each row has been
// written since it was last blanked, a cursor, and wrapping and scrolling that happen the
// moment the cursor would leave the window. Writing a cell writes the row up to it: the cells a
// placement skipped hold blanks from then on, which a mark may join as it joins a written
// space; only past the last written cell, or at column 1, has a mark nothing to join.
class Model {
 public:
  Model(int width, int height, TerminalColumns terminal = {})
      : width_(width),
        height_(height),
        terminal_(std::move(terminal)),
        cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
        written_(static_cast<std::size_t>(height), 0) {}

  int column = 1;
  int row = 1;

  void Write(std::string_view text) {
    for (const Piece& piece : PiecesOf(text, terminal_)) {
      switch (piece.kind) {
        case Piece::kOne:
          Put(Glyph(piece.text, 1));
          break;
        case Piece::kTwo:
          if (width_ == 1) {
            Put(Glyph("?", 1));  // no room for it anywhere
            break;
          }
          if (column == width_) {
            Put(Glyph());  // as terminals do: the last column stays blank
          }
          Put(Glyph(piece.text, 2));
          break;
        case Piece::kMark:
          JoinOrShow(piece.text);
          break;
      }
    }
  }
  void EndLine() {
    column = 1;
    if (row == height_) {
      const auto width = static_cast<std::ptrdiff_t>(width_);
      cells_.erase(cells_.begin(), cells_.begin() + width);
      cells_.insert(cells_.end(), static_cast<std::size_t>(width_), Glyph());
      written_.erase(written_.begin());
      written_.push_back(0);
    } else {
      ++row;
    }
  }
  void Place(int newColumn, int newRow) {
    if (newColumn >= 1 && newColumn <= width_ && newRow >= 1 && newRow <= height_) {
      column = newColumn;
      row = newRow;
    }
  }
  void Clear() {
    std::fill(cells_.begin(), cells_.end(), Glyph());
    std::fill(written_.begin(), written_.end(), 0);
    column = 1;
    row = 1;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  const Glyph& At(int c, int r) const { return cells_[Index(c, r)]; }
  // The row as a terminal's capture gives it: a wide character once, trailing blanks cut.
  std::string RowText(int r) const {
    std::string text;
    for (int c = 1; c <= width_; ++c) {
      text += At(c, r).Text();
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

 private:
  std::size_t Index(int c, int r) const {
    return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(c - 1);
  }
  Glyph& At(int c, int r) { return cells_[Index(c, r)]; }

  // A mark joins the cell left of the cursor on its row, through a right half to the character
  // it belongs to, once the row has been written that far; with nothing there it shows as "?".
  void JoinOrShow(std::string_view mark) {
    int target = column - 1;
    if (target >= 1 && At(target, row).width == 0) {
      --target;
    }
    if (target < 1 || target > Written()) {
      Put(Glyph("?", 1));
      return;
    }
    At(target, row).Join(mark);  // a full cell drops it
  }

  // No half of a wide character is left standing once the other half is written over.
  void Unpair(int c) {
    if (At(c, row).width == 0) {
      At(c - 1, row) = Glyph();
    } else if (At(c, row).width == 2) {
      At(c + 1, row) = Glyph();
    }
  }

  // The glyph fits in the row from the cursor on.
  void Put(const Glyph& glyph) {
    for (int c = column; c < column + glyph.width; ++c) {
      Unpair(c);
    }
    At(column, row) = glyph;
    if (glyph.width == 2) {
      At(column + 1, row) = Glyph::RightHalf();
    }
    Written() = std::max(Written(), column + glyph.width - 1);
    column += glyph.width;
    if (column > width_) {
      EndLine();
    }
  }

  int& Written() { return written_[static_cast<std::size_t>(row - 1)]; }

  int width_;
  int height_;
  TerminalColumns terminal_;
  std::vector<Glyph> cells_;
  std::vector<int> written_;  // per row: cells up to this one have been written
};

}  // namespace console_model
