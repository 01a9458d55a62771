// What the fuzz targets share: a loud failure, a byte reader for the input, the console's
// character rule written out a second way, and a tiny terminal that plays back the renderer's
// bytes and refuses any sequence the renderer is not meant to send.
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

#include "platform/screen.h"
#include "platform/terminal_encoder.h"

namespace fuzzcheck {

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

// What one cell holds: up to four bytes, kept inline so comparing whole screens stays cheap.
struct Glyph {
  std::array<char, 4> bytes{' '};
  std::uint8_t size = 1;

  Glyph() = default;
  explicit Glyph(std::string_view text) : size(static_cast<std::uint8_t>(text.size())) {
    std::copy(text.begin(), text.end(), bytes.begin());
  }
  std::string_view Text() const { return {bytes.data(), size}; }
  bool operator==(const platform::Screen::Cell& cell) const {
    if (size != cell.size) {
      return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] != cell.bytes[i]) {
        return false;
      }
    }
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
// in UTF-8 is C2 80 to C2 9F).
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

// The cells that writing `text` makes: each well-formed sequence that is no control and takes
// one column on a terminal is one cell holding it; anything else takes one cell of "?" (a whole
// control or other-width sequence, or a single byte that starts no well-formed sequence). Which
// characters take one column is the product's table, platform::TakesOneColumn.
inline std::vector<Glyph> CellsOf(std::string_view text) {
  std::vector<Glyph> cells;
  while (!text.empty()) {
    const std::size_t size = WellFormedLength(text);
    if (size == 0) {
      cells.emplace_back("?");
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, size);
    const bool shown = !IsControl(sequence) && platform::TakesOneColumn(CodePoint(sequence));
    cells.emplace_back(shown ? sequence : std::string_view("?"));
    text.remove_prefix(size);
  }
  return cells;
}

// A terminal of the screen's size that takes only what the renderer may send: CSI r;c H with
// both inside the window, CSI H, CSI K, CSI 2 J, and printable UTF-8, one column a character.
// It never wraps by itself: text after the last column would be left to the terminal's own
// deferred wrap, which the renderer must not rely on.
class Terminal {
 public:
  Terminal(int width, int height)
      : width_(width),
        height_(height),
        cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  void Play(std::string_view bytes) {
    const std::string_view all = bytes;
    while (!bytes.empty()) {
      if (bytes[0] == '\x1b') {
        bytes = Sequence(bytes, all);
        continue;
      }
      const std::size_t size = WellFormedLength(bytes);
      Require(size != 0, "renderer sent a byte that is not well-formed UTF-8", all);
      const std::string_view character = bytes.substr(0, size);
      Require(!IsControl(character), "renderer sent a control code other than its own", all);
      Require(!pendingWrap_, "renderer wrote past the last column", all);
      Cell(column_, row_) = Glyph(character);
      if (column_ < width_) {
        ++column_;
      } else {
        pendingWrap_ = true;
      }
      bytes.remove_prefix(size);
    }
  }

  // The terminal shows what the model holds, cell for cell, and its cursor where the model's is.
  void RequireShows(const platform::Screen& screen) const {
    for (int row = 1; row <= height_; ++row) {
      for (int column = 1; column <= width_; ++column) {
        if (!(Cell(column, row) == screen.At(column, row))) {
          Fail("terminal differs from the screen model", screen.RowText(row));
        }
      }
    }
    Require(column_ == screen.CursorColumn() && row_ == screen.CursorRow() && !pendingWrap_,
            "terminal cursor differs from the screen model");
  }

 private:
  // One escape sequence at the front of `bytes`; returns what follows it.
  std::string_view Sequence(std::string_view bytes, std::string_view all) {
    Require(bytes.size() >= 3 && bytes[1] == '[', "escape that is not the renderer's CSI", all);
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
    if (final == 'H' && numbers.empty()) {
      Place(1, 1, all);
    } else if (final == 'H' && numbers.size() == 2) {
      Place(numbers[1], numbers[0], all);
    } else if (final == 'K' && numbers.empty()) {
      // At the last column after a character, terminals differ on whether that character goes.
      Require(!pendingWrap_, "erase to the end of the row at the last column", all);
      for (int column = column_; column <= width_; ++column) {
        Cell(column, row_) = Glyph();
      }
    } else if (final == 'J' && numbers.size() == 1 && numbers[0] == 2) {
      std::fill(cells_.begin(), cells_.end(), Glyph());
    } else {
      Fail("CSI sequence the renderer does not own", all);
    }
    return bytes;
  }

  void Place(int column, int row, std::string_view all) {
    Require(column >= 1 && column <= width_ && row >= 1 && row <= height_,
            "cursor placed outside the window", all);
    column_ = column;
    row_ = row;
    pendingWrap_ = false;
  }

  Glyph& Cell(int column, int row) {
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
  }
  const Glyph& Cell(int column, int row) const {
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
  }

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  bool pendingWrap_ = false;
  std::vector<Glyph> cells_;
};

// What the console renderer sends for one statement: the changes, then the cursor placement.
inline std::string RenderStatement(platform::Screen& screen, bool everything) {
  std::string out;
  platform::AppendChanges(out, screen, everything);
  platform::AppendPlacement(out, screen.CursorColumn(), screen.CursorRow());
  screen.ForgetChanges();
  return out;
}

}  // namespace fuzzcheck
