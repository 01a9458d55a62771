// SPDX-License-Identifier: MIT
// The screen model's rules at its edges, and the cleaning of text that enters it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace platform {
namespace {

using Rows = std::vector<std::string>;

std::vector<int> Changed(const Screen& screen) {
  const std::span<const int> rows = screen.ChangedRows();
  return {rows.begin(), rows.end()};
}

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

TEST(Screen, CharactersTakeTheColumnsTerminalsGiveThem) {
  struct Case {
    std::string written;
    std::string shown;
    int columns;
  };
  const Case cases[] = {
      {"plain.bmp", "plain.bmp", 9},
      {"\x1b]0;title\x07", "?]0;title?", 10},  // OSC that would set the window title
      {"a\tb\rc\nd\x7f", "a?b?c?d?", 8},
      {"café", "café", 4},
      {"Ж€", "Ж€", 2},
      {"\xF0\x90\x8C\xB0", "\xF0\x90\x8C\xB0", 1},  // Gothic, outside the basic plane
      // East Asian wide characters and emoji take two columns.
      {"ファイル", "ファイル", 8},
      {"文件", "文件", 4},
      {"파일", "파일", 4},
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", 3},
      // Combining marks join the character before them: Latin in NFD, Devanagari vowel signs
      // and virama (a spacing vowel sign, Mc, keeps its column), Hebrew points, Arabic
      // harakat, Thai vowels and tone marks, Hangul jamo.
      {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9", 3},
      {"नमस्ते", "नमस्ते", 4},
      {"שָׁלוֹם", "שָׁלוֹם", 4},
      {"مَرْحَبًا", "مَرْحَبًا", 5},
      {"สวัสดี", "สวัสดี", 4},
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 2},
      // Nothing before it on the row: the mark shows as '?'.
      {"\xCC\x81x", "?x", 2},
      // Characters that could hide or reorder text: '?'.
      {"a\xE2\x80\xAE"
       "b",
       "a?b", 3},                         // right-to-left override
      {"a\xE2\x81\xA6z", "a?z", 3},       // left-to-right isolate
      {"\xE2\x80\x8F\xD8\x9C", "??", 2},  // right-to-left mark, Arabic letter mark
      {"a\xE2\x80\x8B"
       "b",
       "a?b", 3},                                        // zero-width space
      {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4?", 2},  // a variation selector
      {"\xEF\xBB\xBF", "?", 1},                          // byte order mark
      {"\xF3\xB0\x80\x80", "\xF3\xB0\x80\x80", 1},       // private use: one column
      {"\xF3\xA0\x82\x80", "?", 1},                      // unassigned
      {"\xC2\x9B"
       "2J",
       "?2J", 3},                       // C1 CSI as a code point
      {"\xC2", "?", 1},                 // truncated sequence
      {"\xC0\xAF", "??", 2},            // overlong
      {"\xED\xA0\x80", "???", 3},       // surrogate
      {"\xF4\x90\x80\x80", "????", 4},  // past U+10FFFF
      {"\xFF\xFE", "??", 2},
      // Deep in a run of plain text, which goes in as one run up to the first other byte.
      {"abcdefgh\x1bijklmno", "abcdefgh?ijklmno", 16},
      {"abcdefghijklmno\x7f", "abcdefghijklmno?", 16},
      {"abcdefgh~ ijklmé", "abcdefgh~ ijklmé", 16},
  };
  for (const Case& c : cases) {
    Screen screen(30, 1);
    screen.Write(c.written);
    EXPECT_EQ(screen.RowText(1), c.shown) << c.written;
    EXPECT_EQ(screen.CursorColumn(), c.columns + 1) << c.written;
  }
}

// Plain text goes in as runs: a byte that is not printable ASCII, wherever it falls in or after
// one, still shows as '?' and nothing near it changes.
TEST(Screen, EveryByteAtEveryPlaceInPlainText) {
  const std::string plain = "abcdefghijklmnopq";
  for (std::size_t at = 0; at < plain.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string written = plain + "|";  // a blank is not trimmed off the end
      written[at] = static_cast<char>(value);
      std::string shown = written;
      if (value < 0x20 || value >= 0x7F) {
        shown[at] = '?';
      }
      Screen screen(30, 1);
      screen.Write(written);
      ASSERT_EQ(screen.RowText(1), shown) << "byte " << value << " at " << at;
      ASSERT_EQ(screen.CursorColumn(), static_cast<int>(written.size()) + 1);
    }
  }
}

TEST(Screen, WideCharactersAtTheEdges) {
  // One that would start in the last column leaves it blank and starts the next row.
  Screen screen(5, 3);
  screen.Write("abcd日x");
  EXPECT_EQ(screen.Rows(), (Rows{"abcd", "日x", ""}));
  EXPECT_EQ(screen.RowCodes(2)[1], Screen::kRightHalf);
  EXPECT_EQ(screen.CursorColumn(), 4);
  // Filling the bottom-right cells scrolls, as a narrow character there does.
  screen.PlaceCursor(4, 3);
  screen.Write("日");
  EXPECT_EQ(screen.Rows(), (Rows{"日x", "   日", ""}));
  EXPECT_EQ(screen.CursorRow(), 3);
  // Writing over either half blanks the other.
  screen.PlaceCursor(2, 1);
  screen.Write("y");
  screen.PlaceCursor(4, 2);
  screen.Write("z");
  EXPECT_EQ(screen.Rows(), (Rows{" yx", "   z", ""}));
  // A window one column wide has no room for one: '?'.
  Screen narrow(1, 2);
  narrow.Write("日");
  EXPECT_EQ(narrow.Rows(), (Rows{"?", ""}));
}

TEST(Screen, MarksJoinTheirCharacterUntilItsCellIsFull) {
  Screen screen(10, 2);
  screen.Write("日\xCC\x81");  // joins the wide character through its right half
  EXPECT_EQ(screen.RowText(1), "日\xCC\x81");
  EXPECT_EQ(screen.CursorColumn(), 3);
  screen.Write("a");
  for (int mark = 0; mark < 20; ++mark) {
    screen.Write("\xCC\x81");
  }
  std::string joined = "a";
  for (int mark = 0; mark < 7; ++mark) {
    joined += "\xCC\x81";  // seven of two bytes fill the cell; the rest are dropped
  }
  EXPECT_EQ(screen.RowText(1), "日\xCC\x81" + joined);
  EXPECT_EQ(screen.CursorColumn(), 4);
  // At column 1 of a row there is nothing to join, even after a wrap.
  screen.PlaceCursor(10, 1);
  screen.Write("b\xCC\x81");
  EXPECT_EQ(screen.Rows(), (Rows{"日\xCC\x81" + joined + std::string(6, ' ') + "b", "?"}));
}

TEST(Screen, TracksWhichRowsChangedAndHowFarItScrolled) {
  Screen screen(4, 3);
  screen.ForgetChanges();
  screen.PlaceCursor(1, 2);
  screen.Write("x");
  EXPECT_EQ(Changed(screen), std::vector<int>{2});
  EXPECT_EQ(screen.Scrolls(), 0);
  screen.ForgetChanges();
  // Rows written before a scroll are named where they are after it.
  screen.PlaceCursor(1, 3);
  screen.Write("y");
  screen.EndLine();
  screen.Write("z");
  EXPECT_EQ(Changed(screen), (std::vector<int>{2, 3}));
  EXPECT_EQ(screen.Scrolls(), 1);
  EXPECT_EQ(screen.Rows(), (Rows{"x", "y", "z"}));
  screen.ForgetChanges();
  // A changed row that scrolled out is named no more; one written above the others comes first.
  screen.PlaceCursor(1, 1);
  screen.Write("a");
  screen.PlaceCursor(1, 3);
  screen.Write("b");
  screen.EndLine();
  screen.PlaceCursor(1, 1);
  screen.Write("c");
  EXPECT_EQ(Changed(screen), (std::vector<int>{1, 2}));
  EXPECT_EQ(screen.Rows(), (Rows{"c", "b", ""}));
  screen.Clear();
  EXPECT_TRUE(screen.WasCleared());
}

TEST(Screen, TakesTheColumnsTheTerminalReported) {
  const std::string hexagram = "\u4dc0";   // two columns in the C library, one in the table
  const std::string zhe = "\u0416";        // East Asian ambiguous
  const std::string newer = "\U0001fa77";  // newer than the C library
  const std::string vowel = "\u093f";      // a spacing vowel sign
  const std::string text = "ab" + hexagram + zhe + "c" + hexagram + newer + vowel;
  // With no terminal: the table's widths, and nothing to ask.
  Screen alone(20, 2);
  alone.Write(text);
  EXPECT_EQ(alone.RowText(1), text);
  EXPECT_EQ(alone.CursorColumn(), 10);
  EXPECT_TRUE(alone.Questions().empty());
  // With a terminal that has reported nothing yet: the table's widths too, and each such
  // character asked about once, in order, a mark after a base.
  TerminalWidths reported;
  Screen screen(20, 2, &reported);
  screen.Write(text);
  EXPECT_EQ(screen.Rows(), alone.Rows());
  const std::span<const Screen::Question> questions = screen.Questions();
  ASSERT_EQ(questions.size(), 4U);
  EXPECT_EQ(questions[0].sample, hexagram);
  EXPECT_EQ(questions[1].sample, zhe);
  EXPECT_EQ(questions[2].sample, newer);
  EXPECT_EQ(questions[3].sample, "a" + vowel);
  // Two columns; the same as the table (no change to draw); none, shown as '?'; the mark's
  // none past its base.
  const int columns[] = {2, 1, 0, 1};
  const CharWidth widths[] = {CharWidth::Two, CharWidth::One, CharWidth::Placeholder,
                              CharWidth::Joining};
  for (std::size_t i = 0; i < questions.size(); ++i) {
    EXPECT_EQ(questions[i].WidthFor(columns[i]), widths[i]) << i;
    reported.Set(questions[i].point, widths[i]);
  }
  EXPECT_EQ(reported.Changes(), 3U);
  EXPECT_EQ(questions[0].WidthFor(-1), CharWidth::Placeholder) << "off the row";
  EXPECT_EQ(questions[0].WidthFor(3), CharWidth::Placeholder) << "more than two";
  // Written anew, the text takes them, and nothing is left to ask.
  Screen anew(20, 2, &reported);
  anew.Write(text);
  EXPECT_EQ(anew.RowText(1), "ab" + hexagram + zhe + "c" + hexagram + "?" + vowel);
  EXPECT_EQ(anew.RowCodes(1)[3], Screen::kRightHalf);
  EXPECT_EQ(anew.CursorColumn(), 10);
  EXPECT_TRUE(anew.Questions().empty());
}

TEST(Screen, MarksAndWideEmojiAreAskedAboutAsTheLinuxConsoleDrawsThem) {
  const std::string acute = "\u0301";
  const std::string party = "\U0001f389";
  const std::string text = party + party + "-cafe" + acute + ".bmp";
  TerminalWidths reported;
  Screen screen(20, 2, &reported);
  screen.Write(text);
  // The emoji once and alone, as it never joins; the mark after a base.
  const std::span<const Screen::Question> questions = screen.Questions();
  ASSERT_EQ(questions.size(), 2U);
  EXPECT_EQ(questions[0].sample, party);
  EXPECT_FALSE(questions[0].afterBase);
  EXPECT_EQ(questions[1].sample, "a" + acute);
  EXPECT_TRUE(questions[1].afterBase);
  // The Linux console: the emoji in one column, the mark in one of its own past its base.
  reported.Set(questions[0].point, questions[0].WidthFor(1));
  reported.Set(questions[1].point, questions[1].WidthFor(2));
  Screen anew(20, 2, &reported);
  anew.Write(text);
  EXPECT_EQ(anew.RowText(1), text);
  EXPECT_NE(anew.RowCodes(1)[1], Screen::kRightHalf);
  EXPECT_EQ(anew.CursorColumn(), 13);
  // A name with neither, nor any other disputed character, asks nothing.
  Screen plain(40, 2, &reported);
  plain.Write("report-2024 \u6587\u4ef6 Cafe.bmp");
  EXPECT_TRUE(plain.Questions().empty());
}

}  // namespace
}  // namespace platform
