// SPDX-License-Identifier: MIT
// Spot checks of the width and dispute lookup through its interface; tests/char_width_check.py
// compares the whole table with Python's unicodedata and the C library's wcwidth.
#include "platform/char_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <ostream>

namespace platform {
namespace {

// Checks chosen code points against the width, and in the second test also the dispute, that the
// lookup should give. Each test walks a constant table and compares every row with WidthOf or
// ClassOf, so a new case is one more row. Point exists only to print a failing code point in U+
// form, where a bare integer would come out in decimal.
struct Point {
  std::uint32_t value;
};

// Pads to at least four digits and never cuts: 0x41 prints as U+0041 and 0x1F600 as U+1F600.
// std::dec puts the base back, so numbers later in the same message are decimal again.
std::ostream& operator<<(std::ostream& out, Point point) {
  return out << "U+" << std::hex << std::uppercase << std::setfill('0') << std::setw(4)
             << point.value << std::dec;
}

struct Case {
  std::uint32_t point;
  CharWidth width;
  const char* what;
};

TEST(CharWidth, KnownCodePoints) {
  using enum CharWidth;
  constexpr Case kCases[] = {
      {0x0000, Placeholder, "NUL, the first code point of the table"},
      {0x0041, One, "A"},
      {0x007F, Placeholder, "DEL"},
      {0x0085, Placeholder, "NEL, a C1 control"},
      {0x00E9, One, "e with acute, precomposed"},
      {0x0300, Joining, "combining grave accent, first of its block"},
      {0x0301, Joining, "combining acute accent"},
      {0x036F, Joining, "combining small x, last of the block"},
      {0x0370, One, "Greek Heta, just after the block"},
      {0x0378, Placeholder, "unassigned"},
      {0x0416, One, "Cyrillic Zhe"},
      {0x05B8, Joining, "Hebrew point qamats (Mn)"},
      {0x061C, Placeholder, "Arabic letter mark"},
      {0x093F, One, "Devanagari vowel sign I, a spacing mark (Mc)"},
      {0x094D, Joining, "Devanagari virama (Mn)"},
      {0x0E31, Joining, "Thai mai han-akat (Mn)"},
      {0x1100, Two, "Hangul leading jamo, wide"},
      {0x1161, Joining, "Hangul medial jamo"},
      {0x11A8, Joining, "Hangul final jamo"},
      {0x200B, Placeholder, "zero width space"},
      {0x200F, Placeholder, "right-to-left mark"},
      {0x202E, Placeholder, "right-to-left override"},
      {0x20AC, One, "euro sign"},
      {0x30D5, Two, "katakana fu"},
      {0x65E5, Two, "CJK ideograph sun"},
      {0xAC00, Two, "Hangul syllable ga"},
      {0xE000, One, "private use"},
      {0xFE0F, Placeholder, "variation selector 16"},
      {0xFEFF, Placeholder, "byte order mark"},
      {0x1F600, Two, "grinning face"},
      {0x10FFFF, Placeholder, "noncharacter, the last code point"},
      {0x110000, Placeholder, "past the last code point"},
      {0xFFFFFFFF, Placeholder, "largest value"},
  };
  for (const Case& each : kCases) {
    EXPECT_EQ(WidthOf(each.point), each.width) << Point{each.point} << " " << each.what
                                               << " (Unicode " << CharWidthUnicodeVersion() << ")";
  }
}

// Width and dispute are separate expectations because neither follows from the other: 0x0041 and
// 0x0416 are both One, but only the second is Ambiguous.
struct ClassCase {
  std::uint32_t point;
  CharWidth width;
  Dispute dispute;
  const char* what;
};

TEST(CharWidth, Disputes) {
  using enum CharWidth;
  using enum Dispute;
  constexpr ClassCase kCases[] = {
      {0x0041, One, None, "A"},
      {0x65E5, Two, None, "CJK ideograph sun"},
      {0x202E, Placeholder, None, "right-to-left override: '?' on every terminal"},
      {0x0378, Placeholder, None, "unassigned"},
      {0x110000, Placeholder, None, "past the last code point"},
      {0x0416, One, Ambiguous, "Cyrillic Zhe"},
      {0x00A7, One, Ambiguous, "section sign"},
      {0x2014, One, Ambiguous, "em dash"},
      {0xE000, One, Ambiguous, "private use"},
      {0x4DC0, One, Library, "hexagram for the creative heaven, first of the block"},
      {0x4DFF, One, Library, "hexagram for before completion, last of the block"},
      {0x4DBF, Two, None, "CJK ideograph just before the hexagrams"},
      {0x3248, One, Library, "circled number ten on black square (also ambiguous)"},
      {0x324F, One, Library, "circled number eighty on black square"},
      {0x3250, Two, None, "partnership sign, after them"},
      {0x1FA77, Two, Newer, "pink heart, new in Unicode 15.0"},
      {0x31350, Two, Newer, "CJK Extension H, first"},
      {0x11F03, One, Newer, "Kawi sign visarga: a spacing mark, new in Unicode 15.0"},
      {0x093F, One, Terminals, "Devanagari vowel sign I, a spacing mark"},
      {0x0BBE, One, Terminals, "Tamil vowel sign aa, a spacing mark"},
      {0xD7B0, Joining, Terminals, "Hangul jungseong o-yeo"},
      {0x0301, Joining, Terminals, "combining acute accent (East Asian ambiguous, but a mark)"},
      {0x20DD, Joining, Terminals, "combining enclosing circle (Me)"},
      {0x1161, Joining, Terminals, "Hangul medial jamo a"},
      {0x1F389, Two, Emoji, "party popper"},
      {0x1F3FB, Two, Emoji, "skin tone modifier, Emoji_Presentation too"},
      {0x4E00, Two, None, "CJK ideograph one: wide, but no emoji"},
      {0x1F1E6, One, None, "regional indicator A: Emoji_Presentation, but not East Asian wide"},
      {0x2764, One, None, "heavy black heart: an emoji shown as text unless asked"},
      {0x1FAF8, Two, Newer, "rightwards pushing hand: an emoji new in Unicode 15.0 stays Newer"},
  };
  for (const ClassCase& each : kCases) {
    const CharClass got = ClassOf(each.point);
    EXPECT_EQ(got.width, each.width) << Point{each.point} << " " << each.what;
    EXPECT_EQ(got.dispute, each.dispute) << Point{each.point} << " " << each.what;
    EXPECT_EQ(WidthOf(each.point), got.width) << Point{each.point} << " " << each.what;
  }
}

}  // namespace
}  // namespace platform
