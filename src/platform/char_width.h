// SPDX-License-Identifier: MIT
// How many columns a code point takes on a terminal, from Unicode's own data, so the screen
// model places a title the way the terminal will.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

enum class CharWidth : std::uint8_t {
  One,      // one cell
  Two,      // East Asian wide or fullwidth: two cells
  Joining,  // a combining mark: joins the character before it, no cell of its own
  Hidden,   // shown as '?': controls, invisible or reordering characters, unassigned ones
};

// Any 32-bit value; above U+10FFFF is Hidden.
CharWidth WidthOf(std::uint32_t point);

// The Unicode version the table was generated from, "15.0.0".
std::string_view CharWidthUnicodeVersion();

}  // namespace platform
