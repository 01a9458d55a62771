// SPDX-License-Identifier: MIT
// The header report written into a screen model: whole rows compared.
#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "fields.h"
#include "golden.h"
#include "header_bytes.h"
#include "platform/console.h"

namespace bmphead {
namespace {

using test::HeaderBytes;
using Lines = std::vector<std::string>;

// Drives the header report end to end: a header built by HeaderBytes is loaded, WriteHeaderReport
// writes it to a headless console, and the rows come back as strings to compare. The signature row
// appears only for "BM", so a report has 17 rows with it and 16 without, and every row after the
// first sits one index higher when it is present.
class HeaderReport : public ::testing::Test {
 protected:
  // Runs the report on a fresh 80 by 25 console from the top-left and returns the written rows.
  static Lines Report(const HeaderBytes& header) {
    // The header and the console are shared state that no argument passes on, and one test may
    // call this several times, so each call sets both up again before the report runs.
    StartFreshRun();
    header.Load();
    platform::UseHeadlessConsole(80, 25);
    WriteHeaderReport();
    const platform::Screen& screen = platform::ConsoleScreen();
    // Column 1 shows that the report ended its last line. EXPECT rather than ASSERT, because a
    // fatal assertion returns no value and so cannot stand in a function that returns rows.
    EXPECT_EQ(screen.CursorColumn(), 1);
    Lines rows = screen.Rows();
    // The cursor rests on the row below the last one written: after 16 rows it is on row 17, and
    // the blank rows from there down are cut off.
    rows.resize(static_cast<std::size_t>(screen.CursorRow() - 1));
    return rows;
  }
};

TEST_F(HeaderReport, WorkedExamples) {
  // Rows 4 to 20 of each example's screen: the title and the empty rows above are the driver's.
  for (const char* const screen : {"logo", "topdown"}) {
    const Lines golden = test::GoldenScreen(screen);
    // Checked first, since the iterator three rows in below needs that many rows to exist.
    ASSERT_EQ(golden.size(), 20U) << screen;
    EXPECT_EQ(Report(HeaderBytes::FromGolden(screen)), Lines(golden.begin() + 3, golden.end()))
        << screen;
  }
}

TEST_F(HeaderReport, EmptyFileShowsZerosAndNoSignature) {
  EXPECT_EQ(Report(HeaderBytes()), (Lines{
                                       "************* BitMaP Header **************",
                                       "File Size = 0 Bytes",
                                       "Offset : 0",
                                       "******************************************",
                                       "*********** BitMaP Information ***********",
                                       "Byte In Header = 0 Bytes Currently",
                                       "Width of Bitmap  = 0 Pixels",
                                       "Height of Bitmap = 0 Pixels",
                                       "Number of Colour Planes = 0",
                                       "Number of Bits Per Pixel = 0",
                                       "Type of Compression : 0 ==> No Compression",
                                       "Size of Image = 0 Bytes",
                                       "Horizontal Resolution = 0 Pixels/meter",
                                       "Vertical Resolution   = 0 Pixels/meter",
                                       "Colour Used By BitMaP = 0 Colour",
                                       "******************************************",
                                   }));
}

TEST_F(HeaderReport, OnlyCapitalBMIsASignature) {
  const std::pair<char, char> others[] = {{'b', 'm'}, {'B', 'A'}, {'M', 'B'}, {'B', 'm'}};
  for (const auto& [first, second] : others) {
    // With no signature row the file size moves up to index 1, right under the heading.
    const Lines rows = Report(HeaderBytes().Signature(first, second).Put(kFileSize, 7));
    ASSERT_EQ(rows.size(), 16U) << first << second;
    EXPECT_EQ(rows[1], "File Size = 7 Bytes") << first << second;
  }
  EXPECT_EQ(Report(HeaderBytes().Signature('B', 'M'))[1], "File Type : BMP");
}

TEST_F(HeaderReport, CompressionLine) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0, "Type of Compression : 0 ==> No Compression"},
      {1, "Type of Compression : 1 ==> Run Length ( 8 bits per pixel )"},
      {2, "Type of Compression : 2 ==> Run Length ( 4 bits per pixel )"},
      {3, "Type of Compression : 3 ==>"},  // no description: the row ends at the arrow
      {255, "Type of Compression : 255 ==>"},
      {256, "Type of Compression : 0 ==> No Compression"},
      {16777217, "Type of Compression : 1 ==> Run Length ( 8 bits per pixel )"},
  };
  // Only the low eight bits of the stored value count: 256 leaves 0, and 16777217, which is
  // 0x01000001, leaves 1.
  for (const auto& [stored, line] : cases) {
    const Lines rows = Report(HeaderBytes().Put(kCompression, stored));
    ASSERT_EQ(rows.size(), 16U);
    EXPECT_EQ(rows[10], line) << "stored " << stored;
  }
}

TEST_F(HeaderReport, ExtremeValuesAreWrittenWhole) {
  // Width, height and colours used print as signed 32-bit numbers, so 0xFFFFFFFF reads -1, while
  // the 16-bit planes stay unsigned at 65535. The signature puts the width at index 7 instead of
  // 6.
  const Lines rows = Report(HeaderBytes()
                                .Signature('B', 'M')
                                .Put(kWidth, 0x80000000U)
                                .Put(kHeight, 0x7FFFFFFFU)
                                .Put(kPlanes, 0xFFFF)
                                .Put(kColoursUsed, 0xFFFFFFFFU));
  EXPECT_EQ(rows[7], "Width of Bitmap  = -2147483648 Pixels");
  EXPECT_EQ(rows[8], "Height of Bitmap = 2147483647 Pixels");
  EXPECT_EQ(rows[9], "Number of Colour Planes = 65535");
  EXPECT_EQ(rows[15], "Colour Used By BitMaP = -1 Colour");
}

}  // namespace
}  // namespace bmphead
