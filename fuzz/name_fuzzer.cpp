// SPDX-License-Identifier: MIT
// Any bytes as the file name, written as the title is, with report rows after it, and drawn by
// the terminal encoder: every cell holds what the model of the console's rules says, so the
// name moves none of the report's rows nor erases them, and what reaches the terminal holds
// no control code but the encoder's own moves and erases, and shows exactly the screen model.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "check.h"
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The terminals a user is likely to have, and the smallest and largest the model is tried at.
  constexpr std::array<std::pair<int, int>, 8> kSizes{
      {{80, 25}, {80, 24}, {40, 25}, {132, 43}, {20, 5}, {1, 1}, {7, 3}, {300, 100}}};
  fuzzcheck::Input input(std::span(data, size));
  const std::uint8_t choice = input.Byte();
  const auto [width, height] = kSizes[choice % kSizes.size()];
  // Raw bytes, or characters of the alphabet whose columns matter.
  const std::string name =
      (choice & 8U) != 0 ? fuzzcheck::FromAlphabet(input.Text(size)) : input.Text(size);

  fuzzcheck::Console console(width, height);
  platform::Screen& screen = console.screen;
  fuzzcheck::Model model(width, height);
  fuzzcheck::Terminal terminal(width, height);
  auto write = [&](std::string_view text) {
    screen.Write(text);
    model.Write(text);
  };
  auto endLine = [&] {
    screen.EndLine();
    model.EndLine();
  };
  auto render = [&](bool everything) {
    model.RequireSameAs(screen);
    terminal.Play(fuzzcheck::RenderStatement(console, everything));
    terminal.RequireShows(screen);
  };

  // The driver's title: cleared window, the placement from the name's length in bytes, the
  // name between quotes.
  screen.Clear();
  model.Clear();
  const int column = bmphead::ComputeTitleColumn(name.size());
  screen.PlaceCursor(column, 2);
  model.Place(column, 2);
  write("BitMaP File : \"");
  write(name);
  write("\"");
  endLine();
  render(false);

  // The report's first rows, below it.
  endLine();
  write("************* BitMaP Header **************");
  endLine();
  write("File Type : BMP");
  endLine();
  render(false);

  // Later statements redraw only what changed, and may scroll the name off the top.
  write(name);
  render(false);

  // A redraw of everything, as after the tool was stopped and continued.
  render(true);
  return 0;
}
