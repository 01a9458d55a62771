// SPDX-License-Identifier: MIT
// Field decoding: BytesToLong's arithmetic and the little-endian field read.
#include "fields.h"

#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "header_bytes.h"

namespace bmphead {
namespace {

using test::HeaderBytes;

// Checks how header bytes become numbers, first in BytesToLong alone, then through ReadField and
// ReadCompressionCode on a loaded header. BytesToLong takes its bytes most significant first,
// while the header stores them least significant first. The fixture tests share the global
// HeaderBuffer and CompressionCode, so each fills the buffer before it reads.
TEST(BytesToLong, ReadsTheLastFourBytesBigEndianAsSigned) {
  struct Case {
    std::string bytes;
    std::int32_t expected;
  };
  // Strings with a zero byte are given their length, since a plain literal would end at the zero.
  // Five bytes keep the last four: 0x3456789A is 878082202.
  const Case cases[] = {
      {"", 0},
      {"\x01", 1},
      {std::string("\x01\x00", 2), 256},
      {"\xFF\xFF", 65535},
      {std::string("\x00\x04\xB4\x36", 4), 308278},
      {"\xFF\xFF\xFE\x20", -480},
      {std::string("\x80\x00\x00\x00", 4), INT32_MIN},
      {"\x7F\xFF\xFF\xFF", INT32_MAX},
      {"\x12\x34\x56\x78\x9A", 878082202},  // the first byte falls off the top
      {std::string(255, '\xFF'), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BytesToLong(c.bytes), c.expected) << "bytes of length " << c.bytes.size();
  }
}

class FieldRead : public ::testing::Test {
 protected:
  // Runs before each test in the fixture, as the state they read is global and outlives a test.
  void SetUp() override { StartFreshRun(); }
};

TEST_F(FieldRead, ReadsLittleEndianSignedAndTwoByteUnsigned) {
  // The expected sizes agree with one another: 640 * 480 pixels of one byte make 307200, and 1078
  // more make 308278.
  HeaderBytes::FromGolden("logo").Load();
  EXPECT_EQ(ReadField(kFileSize), 308278);
  EXPECT_EQ(ReadField(kPixelDataOffset), 1078);
  EXPECT_EQ(ReadField(kInfoHeaderSize), 40);
  EXPECT_EQ(ReadField(kWidth), 640);
  EXPECT_EQ(ReadField(kHeight), 480);
  EXPECT_EQ(ReadField(kPlanes), 1);
  EXPECT_EQ(ReadField(kBitCount), 8);
  EXPECT_EQ(ReadField(kImageSize), 307200);
  EXPECT_EQ(ReadField(kXPixelsPerMeter), 2835);
  EXPECT_EQ(ReadField(kColoursUsed), 256);

  HeaderBytes().Put(kHeight, 0xFFFFFE20U).Put(kWidth, 0x80000000U).Load();
  EXPECT_EQ(ReadField(kHeight), -480);
  EXPECT_EQ(ReadField(kWidth), INT32_MIN);
}

TEST_F(FieldRead, AllOnesGiveMinusOneAndTwoByteMaximum) {
  // The same bits show the difference in sign: four bytes of 0xFF are -1, two are 65535.
  HeaderBuffer.fill(0xFF);
  EXPECT_EQ(ReadField(kFileSize), -1);
  EXPECT_EQ(ReadField(kColoursUsed), -1);
  EXPECT_EQ(ReadField(kPlanes), 65535);
  EXPECT_EQ(ReadField(kBitCount), 65535);
  ReadCompressionCode();
  EXPECT_EQ(CompressionCode, 255);
}

TEST_F(FieldRead, FieldCutByTheEndOfAShortFileTakesZeros) {
  // The size field starts after the two signature bytes, so only 36 B4 is present; with zeros
  // above it reads 0x0000B436, or 46134.
  HeaderBytes::FromHex("42 4D 36 B4").Load();
  EXPECT_EQ(ReadField(kFileSize), 46134);
  EXPECT_EQ(ReadField(kPixelDataOffset), 0);
}

TEST_F(FieldRead, CompressionCodeIsTheLowByteOnly) {
  // 16777217 is 0x01000001: its low byte is 1 and the set top byte must not count.
  const std::pair<std::uint32_t, int> cases[] = {{0, 0}, {3, 3}, {256, 0}, {16777217, 1}};
  for (const auto& [stored, code] : cases) {
    HeaderBytes().Put(kCompression, stored).Load();
    ReadCompressionCode();
    EXPECT_EQ(CompressionCode, code) << "stored " << stored;
  }
}

}  // namespace
}  // namespace bmphead
