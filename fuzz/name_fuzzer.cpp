// Any bytes as the file name, written as the title is and drawn by the terminal renderer: what
// reaches the terminal holds no control code but the renderer's own placements and erases, and
// it shows exactly the screen model.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "check.h"
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The terminals a user is likely to have, and the smallest and largest the model is tried at.
  constexpr std::array<std::pair<int, int>, 8> kSizes{
      {{80, 25}, {80, 24}, {40, 25}, {132, 43}, {20, 5}, {1, 1}, {7, 3}, {300, 100}}};
  fuzzcheck::Input input(std::span(data, size));
  const auto [width, height] = kSizes[input.Byte() % kSizes.size()];
  const std::string name = input.Text(size);

  platform::Screen screen(width, height);
  fuzzcheck::Terminal terminal(width, height);

  // The driver's title: cleared window, the centred placement, the name between quotes.
  screen.Clear();
  screen.PlaceCursor(bmphead::ComputeTitleColumn(name.size()), 2);
  screen.Write("BitMaP File : \"");
  screen.Write(name);
  screen.Write("\"");
  screen.EndLine();
  terminal.Play(fuzzcheck::RenderStatement(screen, false));
  terminal.RequireShows(screen);

  // Later statements redraw only what changed, and may scroll the name off the top.
  screen.EndLine();
  screen.Write(name);
  terminal.Play(fuzzcheck::RenderStatement(screen, false));
  terminal.RequireShows(screen);

  // A redraw of everything, as after the tool was stopped and continued.
  terminal.Play(fuzzcheck::RenderStatement(screen, true));
  terminal.RequireShows(screen);
  return 0;
}
