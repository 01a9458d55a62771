// SPDX-License-Identifier: MIT
// The header report: one output statement per line, each followed by the I/O check.
#include "report.h"

#include <array>

#include "driver.h"
#include "fields.h"
#include "platform/platform.h"

namespace bmphead {

namespace {

using platform::CheckIo;
using platform::CheckSite;
using platform::Write;
using platform::WriteLine;

// Prints the header held in HeaderBuffer as a report of up to seventeen rows in one fixed order.
// Most values go straight from ReadField to the output call; the compression code and its text
// pass through the shared CompressionCode and CompressionText. A CheckIo follows each output call,
// with a site that tells the statements apart.
constexpr std::string_view kHeaderBanner = "************* BitMaP Header **************";
constexpr std::string_view kSignatureLine = "File Type : BMP";
constexpr std::string_view kSectionRule = "******************************************";
constexpr std::string_view kInformationBanner = "*********** BitMaP Information ***********";

// Indexed by the compression code itself, so the order of the entries matters.
constexpr std::array<std::string_view, 3> kCompressionDescriptions = {
    "No Compression",                   // BI_RGB
    "Run Length ( 8 bits per pixel )",  // BI_RLE8
    "Run Length ( 4 bits per pixel )",  // BI_RLE4
};

// Each statement of the report checks at a site of its own.
constexpr CheckSite Site(std::uint16_t statement) {
  return {0x0002, statement};
}

bool SignatureMatches() {
  return HeaderBuffer[0] == 'B' && HeaderBuffer[1] == 'M';
}

}  // namespace

void WriteHeaderReport() {
  WriteLine({kHeaderBanner});
  CheckIo(Site(0x0010));
  // Without the two letters only this row is dropped; the rest of the report still follows, one
  // row higher.
  if (SignatureMatches()) {
    WriteLine({kSignatureLine});
    CheckIo(Site(0x0020));
  }
  // Write leaves the row open and the WriteLine after it ends it, so two checked statements make
  // one row, such as "File Size = 308278 Bytes".
  Write({"File Size = ", ReadField(kFileSize)});
  CheckIo(Site(0x0030));
  WriteLine({" Bytes"});
  CheckIo(Site(0x0038));
  WriteLine({"Offset : ", ReadField(kPixelDataOffset)});
  CheckIo(Site(0x0040));
  WriteLine({kSectionRule});
  CheckIo(Site(0x0050));

  WriteLine({kInformationBanner});
  CheckIo(Site(0x0060));
  Write({"Byte In Header = ", ReadField(kInfoHeaderSize)});
  CheckIo(Site(0x0070));
  WriteLine({" Bytes Currently"});
  CheckIo(Site(0x0078));
  WriteLine({"Width of Bitmap  = ", ReadField(kWidth), " Pixels"});
  CheckIo(Site(0x0080));
  WriteLine({"Height of Bitmap = ", ReadField(kHeight), " Pixels"});
  CheckIo(Site(0x0090));
  WriteLine({"Number of Colour Planes = ", ReadField(kPlanes)});
  CheckIo(Site(0x00A0));
  WriteLine({"Number of Bits Per Pixel = ", ReadField(kBitCount)});
  CheckIo(Site(0x00B0));

  // Must run before CompressionCode is used below; it keeps the low byte of the stored field, so
  // 256 gives 0.
  ReadCompressionCode();
  Write({"Type of Compression : ", CompressionCode});
  CheckIo(Site(0x00C0));
  // From code 3 up the index would pass the table's end, so CompressionText stays as it was and is
  // printed so.
  if (CompressionCode < kCompressionDescriptions.size()) {
    CompressionText = kCompressionDescriptions[CompressionCode];
  }
  WriteLine({" ==> ", CompressionText});
  CheckIo(Site(0x00C8));

  WriteLine({"Size of Image = ", ReadField(kImageSize), " Bytes"});
  CheckIo(Site(0x00D0));
  WriteLine({"Horizontal Resolution = ", ReadField(kXPixelsPerMeter), " Pixels/meter"});
  CheckIo(Site(0x00E0));
  WriteLine({"Vertical Resolution   = ", ReadField(kYPixelsPerMeter), " Pixels/meter"});
  CheckIo(Site(0x00F0));
  WriteLine({"Colour Used By BitMaP = ", ReadField(kColoursUsed), " Colour"});
  CheckIo(Site(0x0100));
  WriteLine({kSectionRule});
  CheckIo(Site(0x0110));
}

}  // namespace bmphead
