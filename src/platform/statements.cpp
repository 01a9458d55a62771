// SPDX-License-Identifier: MIT
// The output statements: each writes its items into the screen model and is on the terminal
// when it returns; a pending break ends the run there.
#include <charconv>

#include "platform/console.h"
#include "platform/io_status.h"
#include "platform/platform.h"

namespace platform {

namespace {

void Statement(std::initializer_list<Item> items, bool endLine) {
  if (!IoStatusPending()) {
    for (const Item& item : items) {
      WriteOnScreen(item.Text());
    }
    if (endLine) {
      EndConsoleLine();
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
  ClearConsole();
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  PlaceConsoleCursor(column, row);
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
