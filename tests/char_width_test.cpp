// SPDX-License-Identifier: MIT
// Spot checks of the width lookup through its interface; tests/char_width_check.py compares
// the whole table with Python's unicodedata.
#include "platform/char_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>

namespace platform {
namespace {

struct Case {
  std::uint32_t point;
  CharWidth width;
  const char* what;
};

TEST(CharWidth, KnownCodePoints) {
  using enum CharWidth;
  constexpr Case kCases[] = {
      {0x0000, Hidden, "NUL, the first code point of the table"},
      {0x0041, One, "A"},
      {0x007F, Hidden, "DEL"},
      {0x0085, Hidden, "NEL, a C1 control"},
      {0x00E9, One, "e with acute, precomposed"},
      {0x0300, Joining, "combining grave accent, first of its block"},
      {0x0301, Joining, "combining acute accent"},
      {0x036F, Joining, "combining small x, last of the block"},
      {0x0370, One, "Greek Heta, just after the block"},
      {0x0378, Hidden, "unassigned"},
      {0x0416, One, "Cyrillic Zhe"},
      {0x05B8, Joining, "Hebrew point qamats (Mn)"},
      {0x061C, Hidden, "Arabic letter mark"},
      {0x093F, One, "Devanagari vowel sign I, a spacing mark (Mc)"},
      {0x094D, Joining, "Devanagari virama (Mn)"},
      {0x0E31, Joining, "Thai mai han-akat (Mn)"},
      {0x1100, Two, "Hangul leading jamo, wide"},
      {0x1161, Joining, "Hangul medial jamo"},
      {0x11A8, Joining, "Hangul final jamo"},
      {0x200B, Hidden, "zero width space"},
      {0x200F, Hidden, "right-to-left mark"},
      {0x202E, Hidden, "right-to-left override"},
      {0x20AC, One, "euro sign"},
      {0x30D5, Two, "katakana fu"},
      {0x65E5, Two, "CJK ideograph sun"},
      {0xAC00, Two, "Hangul syllable ga"},
      {0xE000, One, "private use"},
      {0xFE0F, Hidden, "variation selector 16"},
      {0xFEFF, Hidden, "byte order mark"},
      {0x1F600, Two, "grinning face"},
      {0x10FFFF, Hidden, "noncharacter, the last code point"},
      {0x110000, Hidden, "past the last code point"},
      {0xFFFFFFFF, Hidden, "largest value"},
  };
  for (const Case& each : kCases) {
    EXPECT_EQ(WidthOf(each.point), each.width)
        << "U+" << std::hex << std::uppercase << std::setfill('0') << std::setw(4) << each.point
        << " " << each.what << " (Unicode " << CharWidthUnicodeVersion() << ")";
  }
}

}  // namespace
}  // namespace platform
