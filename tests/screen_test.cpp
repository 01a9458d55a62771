// The screen model's rules at its edges, and the cleaning of text that enters it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/terminal_encoder.h"

namespace platform {
namespace {

using Rows = std::vector<std::string>;

TEST(Screen, WritingTheLastColumnMovesAtOnceToTheNextRow) {
  Screen screen(4, 3);
  screen.Write("abcd");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 2);
  screen.Write("efghij");
  EXPECT_EQ(screen.Rows(), (Rows{"abcd", "efgh", "ij"}));
  // A line end right after a full row moves one row further, leaving an empty row.
  screen.Clear();
  screen.Write("abcd");
  screen.EndLine();
  screen.Write("x");
  EXPECT_EQ(screen.Rows(), (Rows{"abcd", "", "x"}));
}

TEST(Screen, BottomRowScrollsOnLineEndAndOnTheBottomRightCell) {
  Screen screen(3, 2);
  screen.Write("ab");
  screen.EndLine();
  screen.Write("cd");
  screen.EndLine();
  EXPECT_EQ(screen.Rows(), (Rows{"cd", ""}));
  EXPECT_EQ(screen.CursorRow(), 2);
  screen.Write("efg");  // fills the bottom-right cell: the window scrolls at once
  EXPECT_EQ(screen.Rows(), (Rows{"efg", ""}));
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 2);
}

TEST(Screen, PlacementOutsideTheWindowDoesNothing) {
  Screen screen(80, 25);
  screen.PlaceCursor(10, 3);
  const std::pair<int, int> outside[] = {{0, 2}, {81, 2}, {249, 2}, {1, 0}, {1, 26}};
  for (const auto& [column, row] : outside) {
    screen.PlaceCursor(column, row);
    EXPECT_EQ(screen.CursorColumn(), 10) << column << "," << row;
    EXPECT_EQ(screen.CursorRow(), 3) << column << "," << row;
  }
  screen.PlaceCursor(80, 25);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(Screen, ClearBlanksEverythingAndHomesTheCursor) {
  Screen screen(5, 2);
  screen.Write("hello world");
  screen.Clear();
  EXPECT_EQ(screen.Rows(), (Rows{"", ""}));
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(Screen, ControlCodesAndStrayBytesShowAsOneQuestionMarkEach) {
  struct Case {
    std::string written;
    std::string shown;
    int cells;
  };
  const Case cases[] = {
      {"plain.bmp", "plain.bmp", 9},
      {"\x1b]0;title\x07", "?]0;title?", 10},  // OSC that would set the window title
      {"a\tb\rc\nd\x7f", "a?b?c?d?", 8},
      {"caf\xC3\xA9", "caf\xC3\xA9", 4},                    // valid UTF-8 is kept, one cell
      {"\xD0\x96\xE2\x82\xAC", "\xD0\x96\xE2\x82\xAC", 2},  // Cyrillic, euro sign
      {"\xF0\x90\x8C\xB0", "\xF0\x90\x8C\xB0", 1},          // outside the basic plane
      // No column or two on a terminal: one '?' cell each, so the row stays aligned.
      {"\xE6\x97\xA5", "?", 1},      // a CJK character, two columns
      {"\xF0\x9F\x98\x80", "?", 1},  // an emoji, two columns
      {"e\xCC\x81", "e?", 2},        // a combining accent, none
      {"a\xE2\x80\xAE"
       "b",
       "a?b", 3},                // right-to-left override
      {"\xEF\xBB\xBF", "?", 1},  // byte order mark
      {"\xC2\x9B"
       "2J",
       "?2J", 3},                       // C1 CSI as a code point
      {"\xC2", "?", 1},                 // truncated sequence
      {"\xC0\xAF", "??", 2},            // overlong
      {"\xED\xA0\x80", "???", 3},       // surrogate
      {"\xF4\x90\x80\x80", "????", 4},  // past U+10FFFF
      {"\xFF\xFE", "??", 2},
      // Past the first eight bytes, where whole words of plain text are taken at once.
      {"abcdefgh\x1bijklmno", "abcdefgh?ijklmno", 16},
      {"abcdefghijklmno\x7f", "abcdefghijklmno?", 16},
      {"abcdefgh~ ijklm\xC3\xA9", "abcdefgh~ ijklm\xC3\xA9", 16},
  };
  for (const Case& c : cases) {
    Screen screen(20, 1);
    screen.Write(c.written);
    EXPECT_EQ(screen.RowText(1), c.shown) << testing::PrintToString(c.written);
    EXPECT_EQ(screen.CursorColumn(), c.cells + 1) << testing::PrintToString(c.written);
  }
}

TEST(Screen, TracksWhichRowsChanged) {
  Screen screen(4, 3);
  screen.ForgetChanges();
  screen.PlaceCursor(1, 2);
  screen.Write("x");
  EXPECT_FALSE(screen.RowChanged(1));
  EXPECT_TRUE(screen.RowChanged(2));
  screen.ForgetChanges();
  screen.PlaceCursor(1, 3);
  screen.EndLine();  // scrolls: every row moved
  EXPECT_TRUE(screen.RowChanged(1) && screen.RowChanged(2) && screen.RowChanged(3));
  screen.Clear();
  EXPECT_TRUE(screen.WasCleared());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// What the renderer sends for the changed rows; cursor placement is the console's.
std::string Drawn(Screen& screen, bool everything = false) {
  std::string out;
  AppendChanges(out, screen, everything);
  screen.ForgetChanges();
  return out;
}

TEST(Drawing, PlacesEveryRowAndErasesOnlyShortRows) {
  Screen screen(4, 3);
  screen.Clear();
  screen.Write("abcd");  // fills row 1 to the last column
  screen.Write("x");
  // A full row gets no erase: at the last column the terminal would erase the character drawn.
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J\x1b[1;1Habcd\x1b[2;1Hx\x1b[K");
  EXPECT_EQ(Drawn(screen), "") << "nothing changed";
  screen.PlaceCursor(1, 3);
  screen.EndLine();  // scrolls: every row is drawn again, the blank bottom row erased
  EXPECT_EQ(Drawn(screen), "\x1b[1;1Hx\x1b[K\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K");
}

TEST(Drawing, PlacesTheCursorAfterEachNonAsciiCharacter) {
  Screen screen(10, 1);
  screen.ForgetChanges();
  screen.Write(
      "\xE2\x82\xAC"
      "a\xC3\xA9");
  EXPECT_EQ(Drawn(screen), "\x1b[1;1H\xE2\x82\xAC\x1b[1;2Ha\xC3\xA9\x1b[K");
}

}  // namespace
}  // namespace platform
