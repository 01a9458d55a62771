// SPDX-License-Identifier: MIT
// The bytes that draw the screen model: only what changed, with the cheapest sure moves.
#include "platform/posix/terminal_encoder.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

class Encoder : public ::testing::Test {
 protected:
  // What one statement sends once the model has changed.
  std::string Drawn(Screen& screen, bool everything = false) {
    std::string out;
    encoder_.Append(out, screen, everything);
    screen.ForgetChanges();
    return out;
  }
  TerminalEncoder encoder_;
};

TEST_F(Encoder, FirstDrawErasesThenSendsTextWithLineEnds) {
  Screen screen(10, 6);
  screen.Clear();
  screen.PlaceCursor(3, 2);
  screen.Write("ab");
  screen.EndLine();
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J\x1b[2;3Hab\r\n");
  EXPECT_EQ(Drawn(screen), "") << "nothing changed";
  screen.EndLine();
  screen.Write("cd");
  EXPECT_EQ(Drawn(screen), "\r\ncd");
  screen.EndLine();
  EXPECT_EQ(Drawn(screen), "\r\n") << "a line end alone";
}

TEST_F(Encoder, OnlyTheSpanFromTheFirstToTheLastCellThatDiffers) {
  Screen screen(20, 2);
  screen.Write("abcdefghijklmnop");
  Drawn(screen);
  screen.PlaceCursor(2, 1);
  screen.Write("B");
  screen.PlaceCursor(5, 1);
  screen.Write("E");
  screen.PlaceCursor(14, 1);
  screen.Write("N");
  screen.PlaceCursor(17, 1);
  EXPECT_EQ(Drawn(screen), "\x1b[1;2HBcdEfghijklmN\x1b[1;17H");
}

TEST_F(Encoder, AStatementThatGoesOnSendsOnlyWhatDiffers) {
  Screen screen(40, 3);
  screen.Write("File Size =");
  Drawn(screen);
  screen.Write("3126");  // where the terminal's cursor already is: no placement
  EXPECT_EQ(Drawn(screen), "3126");
  screen.PlaceCursor(13, 1);
  screen.Write("4");  // over a cell already shown: compared, only the change sent
  EXPECT_EQ(Drawn(screen), "\x1b[1;13H4");
}

// Nearly every statement only adds ASCII at the end of one row: that goes out as it came,
// blanks included, and what the terminal shows is kept as exactly as by the full compare.
TEST_F(Encoder, TextAddedAtARowsEndIsSentFromItsFirstCellNotBlank) {
  Screen screen(8, 3);
  screen.Clear();
  screen.PlaceCursor(3, 1);
  screen.Write(" ab");
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J\x1b[1;4Hab");
  screen.Write(" c");
  screen.Write("d");  // up to the last column: the next move is a placement
  EXPECT_EQ(Drawn(screen), "\x1b[1;7Hcd\x1b[2;1H");
  screen.PlaceCursor(4, 2);
  screen.Write("x  ");  // past the row's end: trailing blanks are not sent
  EXPECT_EQ(Drawn(screen), "\x1b[2;4Hx\x1b[2;7H");
  screen.PlaceCursor(1, 2);
  screen.Write("y");  // an overwrite is compared with what the terminal shows
  EXPECT_EQ(Drawn(screen), "\ry");
  screen.PlaceCursor(1, 3);
  screen.Write("ae\xCC\x81");  // a mark joins text of the same statement: compared too
  EXPECT_EQ(Drawn(screen), "\r\nae\xCC\x81\x1b[3;3H");
}

TEST_F(Encoder, ShorterRowsAreErasedPastTheirText) {
  Screen screen(10, 3);
  screen.PlaceCursor(1, 2);
  screen.Write("long text");
  Drawn(screen);
  screen.PlaceCursor(5, 2);
  screen.Write("     ");
  EXPECT_EQ(Drawn(screen), "\x1b[2;5H\x1b[K\x1b[2;10H");
  screen.Clear();  // a clear always starts again from an erased terminal
  screen.PlaceCursor(1, 2);
  screen.Write("short");
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J\r\nshort");
}

TEST_F(Encoder, AScrollIsALineFeedOnTheBottomRowThenTheRowsThatCameIn) {
  Screen screen(10, 3);
  screen.Write("top");
  screen.PlaceCursor(1, 2);
  screen.Write("short");
  Drawn(screen);
  screen.PlaceCursor(1, 3);
  screen.Write("end");
  screen.EndLine();
  EXPECT_EQ(Drawn(screen), "\r\n\n\x1b[2;1Hend\r\n");
  // As far as the terminal scrolls, it shows the model: the next line needs only its text.
  screen.Write("more");
  screen.EndLine();
  EXPECT_EQ(Drawn(screen), "\n\x1b[2;1Hmore\r\n");
  EXPECT_EQ(screen.Rows(), (std::vector<std::string>{"end", "more", ""}));
  // More scrolls than the window has rows: drawn anew.
  for (const char* line : {"1", "2", "3"}) {
    screen.Write(line);
    screen.EndLine();
  }
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J2\r\n3\r\n");
}

TEST_F(Encoder, NeverTrustsTheTerminalAfterTheLastColumnOrARunOutsideAscii) {
  Screen screen(4, 4);
  screen.Write("abcd");  // the model's cursor is on row 2 now; the terminal's may not be
  screen.Write("\xC3\xA9\xC3\xA9x");  // one placement after the run, not after each
  screen.Write("日");                 // no room in the last column: the next row
  screen.EndLine();
  EXPECT_EQ(Drawn(screen),
            "\x1b[H\x1b[2J"
            "abcd\x1b[2;1H\xC3\xA9\xC3\xA9\x1b[2;3Hx\r\n\xE6\x97\xA5\x1b[4;1H");
}

TEST_F(Encoder, AWideCharacterWrittenOverIsRedrawnAsTheModelSplitIt) {
  Screen screen(6, 2);
  screen.Write("\xE6\x97\xA5z");
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2J\xE6\x97\xA5\x1b[1;3Hz");
  screen.PlaceCursor(2, 1);
  screen.Write("x");  // over its right half: the left half goes blank
  EXPECT_EQ(Drawn(screen), "\r x");
  screen.PlaceCursor(2, 1);
  screen.Write("\xE6\x97\xA5");  // over x and z
  EXPECT_EQ(Drawn(screen), "\x1b[1;2H\xE6\x97\xA5\x1b[1;4H");
}

TEST_F(Encoder, EverythingErasesAndRedraws) {
  Screen screen(6, 2);
  screen.Write("ab");
  Drawn(screen);
  EXPECT_EQ(Drawn(screen, true), "\x1b[H\x1b[2Jab");
}

TEST_F(Encoder, ARedrawIsCutToASmallerTerminalAndFollowsTheCursorDown) {
  Screen screen(10, 3);
  screen.Write("abcdefgh日");
  screen.Write("second row");
  screen.PlaceCursor(5, 2);
  Drawn(screen);
  encoder_.LimitTo(9, 2);  // half of the wide character would lie past the edge: not shown
  EXPECT_EQ(Drawn(screen, true), "\x1b[H\x1b[2Jabcdefgh\r\nsecond ro\x1b[2;5H");
  // Past the terminal's last row the cursor takes the rows with it: the model's rows 2 and 3.
  screen.PlaceCursor(1, 3);
  screen.Write("^C");
  EXPECT_EQ(Drawn(screen), "\x1b[H\x1b[2Jsecond ro\x1b[2;1H^C");
  screen.Write("!");
  EXPECT_EQ(Drawn(screen), "!");
}

}  // namespace
}  // namespace platform
