// SPDX-License-Identifier: MIT
// The output statements: each writes its items into the screen model and is on the terminal
// when it returns; a pending break ends the run there.
#include <algorithm>
#include <array>
#include <charconv>

#include "platform/break.h"
#include "platform/console.h"
#include "platform/io_status.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Writes the items one after the other. Joined first when they are short, as a statement's
// items nearly always are: the model then takes the text in one pass, to the same cells, which
// saves about a twentieth of a whole run's instructions.
void WriteItems(Screen& screen, std::initializer_list<Item> items) {
  std::array<char, 256> joined;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  std::size_t size = 0;
  for (const Item& item : items) {
    const std::string_view text = item.Text();
    if (text.size() > joined.size() - size) {
      for (const Item& each : items) {
        screen.Write(each.Text());
      }
      return;
    }
    std::copy(text.begin(), text.end(), joined.begin() + static_cast<std::ptrdiff_t>(size));
    size += text.size();
  }
  screen.Write({joined.data(), size});
}

void Statement(std::initializer_list<Item> items, bool endLine) {
  if (!IoStatusPending()) {
    Screen& screen = ConsoleScreen();
    WriteItems(screen, items);
    if (endLine) {
      screen.EndLine();
    }
  }
  RenderConsole();
  ActOnBreak();
}

}  // namespace

Item::Item(char character) : own_{character}, ownSize_(1) {}

Item::Item(std::int32_t number) {
  ownSize_ = static_cast<std::size_t>(
      std::to_chars(own_.data(), own_.data() + own_.size(), number).ptr - own_.data());
}

Item::Item(std::uint8_t number) {
  ownSize_ = static_cast<std::size_t>(
      std::to_chars(own_.data(), own_.data() + own_.size(), unsigned{number}).ptr - own_.data());
}

// Clearing and placing draw nothing yet: the next statement shows them with its own text.
void ClearWindow() {
  ConsoleScreen().Clear();
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  ConsoleScreen().PlaceCursor(column, row);
}

void Write(std::initializer_list<Item> items) {
  Statement(items, false);
}

void WriteLine(std::initializer_list<Item> items) {
  Statement(items, true);
}

void EndLine() {
  Statement({}, true);
}

}  // namespace platform
