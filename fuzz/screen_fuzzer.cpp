// SPDX-License-Identifier: MIT
// Any sequence of console operations on a window of any size from 1 by 1 to 300 by 100: the
// cursor never leaves the window, every cell holds what a small model of the console's rules
// says (wide characters, joining marks and all), and the encoder's bytes, statement after
// statement, make a terminal show exactly that.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "check.h"
#include "platform/screen.h"

using fuzzcheck::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzcheck::Input input(std::span(data, size));
  const int low = input.Byte();
  const int width = 1 + (low | input.Byte() << 8) % 300;
  const int height = 1 + input.Byte() % 100;

  fuzzcheck::Console console(width, height);
  platform::Screen& screen = console.screen;
  fuzzcheck::Model model(width, height);
  fuzzcheck::Terminal terminal(width, height);

  while (!input.Empty()) {
    const int op = input.Byte() % 6;
    switch (op) {
      case 0:
      case 5: {
        std::string text = input.Text(input.Byte() % 48);
        if (op == 5) {
          text = fuzzcheck::FromAlphabet(text);
        }
        screen.Write(text);
        model.Write(text);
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
      default:  // 4
        model.RequireSameAs(screen);
        terminal.Play(fuzzcheck::RenderStatement(console, (input.Byte() & 1U) != 0));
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
  terminal.Play(fuzzcheck::RenderStatement(console, false));
  terminal.RequireShows(screen);
  return 0;
}
