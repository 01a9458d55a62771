// SPDX-License-Identifier: MIT
// How many columns a code point takes on a terminal, from Unicode's own data, so the screen
// model places a title the way the terminal will, and whether terminals are known to draw it
// otherwise, so the console knows which characters to ask the terminal about.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

enum class CharWidth : std::uint8_t {
  One,          // one cell
  Two,          // East Asian wide or fullwidth: two cells
  Joining,      // a combining mark: joins the character before it, no cell of its own
  Placeholder,  // shown as '?': controls, invisible or reordering characters, unassigned ones
};

// Why a terminal may give a character other columns than its CharWidth. Placeholder characters
// are None: every terminal shows their '?'. Where more than one reason holds, the first of
// Library, Newer, Ambiguous, Terminals, Emoji is given (the C library's own first).
enum class Dispute : std::uint8_t {
  None,
  Ambiguous,  // East Asian ambiguous: one column, two in a terminal set for CJK text
  Library,    // the C library's wcwidth gives it other columns than the table
  Newer,      // newer than the C library's Unicode: older terminals do not know it
  Terminals,  // terminals are known to give it other columns (spacing and combining marks);
              // measured after a base, as it may join one
  Emoji,      // a wide emoji: the Linux console draws it in one column; measured alone
};

struct CharClass {
  CharWidth width;
  Dispute dispute;
};

// Any 32-bit value; above U+10FFFF is Placeholder, with no dispute.
CharClass ClassOf(std::uint32_t point);

// = ClassOf(point).width
CharWidth WidthOf(std::uint32_t point);

// The Unicode version the table was generated from, "15.0.0".
std::string_view CharWidthUnicodeVersion();

}  // namespace platform
