// Any sequence of console operations on a window of any size from 1 by 1 to 300 by 100: the
// cursor never leaves the window, every cell holds what a small model of the console's rules
// says, and the renderer's bytes make a terminal show exactly that.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "platform/screen.h"

namespace {

using fuzzcheck::Glyph;
using fuzzcheck::Require;

// The console's rules, kept as plain as possible: cells in row order, a cursor, and wrapping
// and scrolling that happen the moment the cursor would leave the window.
class Model {
 public:
  Model(int width, int height)
      : width_(width),
        height_(height),
        cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

  int column = 1;
  int row = 1;

  void Write(const std::vector<Glyph>& cells) {
    for (const Glyph& cell : cells) {
      cells_[Index(column, row)] = cell;
      if (column == width_) {
        EndLine();
      } else {
        ++column;
      }
    }
  }
  void EndLine() {
    column = 1;
    if (row == height_) {
      cells_.erase(cells_.begin(), cells_.begin() + width_);
      cells_.insert(cells_.end(), static_cast<std::size_t>(width_), Glyph());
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
    column = 1;
    row = 1;
  }

  void RequireSameAs(const platform::Screen& screen) const {
    for (int r = 1; r <= height_; ++r) {
      std::string text;
      for (int c = 1; c <= width_; ++c) {
        if (!(cells_[Index(c, r)] == screen.At(c, r))) {
          fuzzcheck::Fail("cell differs from the model", screen.RowText(r));
        }
        text += cells_[Index(c, r)].Text();
      }
      while (!text.empty() && text.back() == ' ') {
        text.pop_back();
      }
      Require(screen.RowText(r) == text, "row text differs from the row's cells", text);
    }
  }

 private:
  std::size_t Index(int c, int r) const {
    return static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(c - 1);
  }

  int width_;
  int height_;
  std::vector<Glyph> cells_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcheck::Input input(std::span(data, size));
  const int low = input.Byte();
  const int width = 1 + (low | input.Byte() << 8) % 300;
  const int height = 1 + input.Byte() % 100;

  platform::Screen screen(width, height);
  Model model(width, height);
  fuzzcheck::Terminal terminal(width, height);

  while (!input.Empty()) {
    switch (input.Byte() % 5) {
      case 0: {
        const std::string text = input.Text(input.Byte() % 48);
        screen.Write(text);
        model.Write(fuzzcheck::CellsOf(text));
        break;
      }
      case 1:
        screen.EndLine();
        model.EndLine();
        break;
      case 2: {
        // Mostly inside, and one step beyond each edge, as well as far off.
        const int wide = input.Byte() | input.Byte() << 8;
        const int column = wide >= 0xF000 ? wide - 0xF800 : wide % (width + 3) - 1;
        const int row = input.Byte() % (height + 3) - 1;
        screen.PlaceCursor(column, row);
        model.Place(column, row);
        break;
      }
      case 3:
        screen.Clear();
        model.Clear();
        break;
      default:
        model.RequireSameAs(screen);
        terminal.Play(fuzzcheck::RenderStatement(screen, (input.Byte() & 1U) != 0));
        terminal.RequireShows(screen);
        break;
    }
    Require(screen.CursorColumn() >= 1 && screen.CursorColumn() <= width &&
                screen.CursorRow() >= 1 && screen.CursorRow() <= height,
            "cursor outside the window");
    Require(screen.CursorColumn() == model.column && screen.CursorRow() == model.row,
            "cursor differs from the model");
  }
  model.RequireSameAs(screen);
  terminal.Play(fuzzcheck::RenderStatement(screen, false));
  terminal.RequireShows(screen);
  return 0;
}
