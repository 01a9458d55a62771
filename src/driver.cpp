// SPDX-License-Identifier: MIT
// The driver, and the variables of the run it owns; all of them are zero at start.
#include "driver.h"

#include "fields.h"
#include "report.h"

namespace bmphead {

// RunViewer fills these in as it goes. WriteHeaderReport takes no arguments, so HeaderBuffer must
// be loaded before it is called.
std::string_view FileName;
platform::BlockFile BitmapFile;
std::array<std::uint8_t, kHeaderBlockSize> HeaderBuffer{};
std::uint16_t BytesRead = 0;
std::uint8_t TitleColumn = 0;
std::uint8_t CompressionCode = 0;
std::string_view CompressionText;

// Globals outlive a single run, so a process that repeats runs, as the report fuzzer does, needs
// every one reset here.
void StartFreshRun() {
  FileName = {};
  BitmapFile = {};
  HeaderBuffer.fill(0);
  BytesRead = 0;
  TitleColumn = 0;
  CompressionCode = 0;
  CompressionText = {};
}

namespace {

constexpr std::uint8_t kTitleRow = 2;
constexpr std::uint16_t kAssumedScreenWidth = 80;
constexpr std::uint16_t kTitleHalfPrefix = 7;

constexpr platform::CheckSite kAfterOpenFailure{0x0001, 0x0030};
constexpr platform::CheckSite kAfterTitle{0x0001, 0x0050};
constexpr platform::CheckSite kAfterEmptyRow{0x0001, 0x0058};
constexpr platform::CheckSite kAfterRead{0x0001, 0x0070};
constexpr platform::CheckSite kAfterClose{0x0001, 0x0090};

}  // namespace

// Unsigned wrapping is part of the rule: length 10 gives 70, 35, then column 28; length 68 gives
// 12, 6, then -1, which wraps to 255; length 81 gives 65535, 32767, 32760, whose low byte is 248.
std::uint8_t ComputeTitleColumn(std::size_t length) {
  const auto width = static_cast<std::uint16_t>(kAssumedScreenWidth - length);
  const auto half = static_cast<std::uint16_t>(width >> 1U);
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(half - kTitleHalfPrefix) & 0xFFU);
}

int RunViewer() {
  platform::ClearWindow();
  if (platform::ArgumentCount() == 0) {
    return 0;
  }
  FileName = platform::Argument(1);

  platform::OpenFile(BitmapFile, FileName);
  // A failed open ends here with result 0, before any read, key wait or close.
  if (platform::TakeIoStatus() != 0) {
    platform::WriteLine({"The File Doesn't Valid"});
    platform::CheckIo(kAfterOpenFailure);
    return 0;
  }

  TitleColumn = ComputeTitleColumn(FileName.size());
  platform::PlaceCursor(TitleColumn, kTitleRow);
  platform::WriteLine({"BitMaP File : \"", FileName, '"'});
  platform::CheckIo(kAfterTitle);
  // In a tall enough window the title's line end reaches row 3 and this one row 4, where the
  // report starts.
  platform::EndLine();
  platform::CheckIo(kAfterEmptyRow);

  BytesRead = static_cast<std::uint16_t>(platform::ReadBlock(BitmapFile, HeaderBuffer));
  platform::CheckIo(kAfterRead);

  WriteHeaderReport();

  // The file stays open until the key wait returns.
  platform::ReadKey();
  platform::CloseFile(BitmapFile);
  platform::CheckIo(kAfterClose);
  return 0;
}

}  // namespace bmphead
