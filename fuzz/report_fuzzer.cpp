// SPDX-License-Identifier: MIT
// The header report for any first bytes of a file: 16 or 17 lines as the format gives them, each
// number equal to the field as tests/model decodes it on its own, nothing wider than 59 columns.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "driver.h"
#include "fields.h"
#include "platform/console.h"
#include "report.h"
#include "report_model.h"

namespace {

using fuzzcheck::Fail;
using fuzzcheck::Require;

constexpr int kWidth = 80;
constexpr int kHeight = 25;
constexpr int kLongestLine = 59;

using report_model::CompressionDescription;
using report_model::ExpectedLines;
using report_model::Header;
using report_model::Line;

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// Takes a decimal number from the front of `text`: an optional "-", then digits with no
// leading zero (zero itself is one digit, and there is no "-0").
std::optional<std::int64_t> TakeDecimal(std::string_view& text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  at += negative ? 1 : 0;
  const std::size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    ++at;
  }
  const std::size_t digits = at - first;
  if (digits == 0 || digits > 10 || (digits > 1 && text[first] == '0') ||
      (negative && digits == 1 && text[first] == '0')) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (std::size_t i = first; i < at; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(at);
  return negative ? -value : value;
}

// Every cell is a single ASCII character here; the row as written, blanks and all.
std::string RowCells(const platform::Screen& screen, int row) {
  std::string cells;
  for (int column = 1; column <= screen.Width(); ++column) {
    const console_model::Glyph cell = console_model::GlyphOf(screen, column, row);
    if (cell.size != 1) {
      Fail("report wrote a character outside ASCII", screen.RowText(row));
    }
    cells += cell.Text();
  }
  return cells;
}

void CheckLine(const Line& expected, std::string_view row) {
  const std::string_view shown = TrimRight(row);
  Require(shown.size() <= kLongestLine, "report line longer than 59 columns", shown);
  std::string_view rest = shown;
  Require(rest.substr(0, expected.label.size()) == expected.label, "report line's label", shown);
  rest.remove_prefix(expected.label.size());
  if (expected.value) {
    const std::optional<std::int64_t> number = TakeDecimal(rest);
    Require(number.has_value(), "report line's number is not plain decimal", shown);
    Require(*number == *expected.value, "report line's number differs from the field", shown);
  }
  Require(rest == TrimRight(expected.tail), "report line's text after the number", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 600) {
    return -1;  // the file's first bytes; the viewer reads 512 of them
  }
  Header header{};
  std::memcpy(header.data(), data, std::min(size, header.size()));

  // A fresh run: the run's variables as they are at start, the file's bytes in the buffer.
  bmphead::StartFreshRun();
  bmphead::HeaderBuffer = header;
  platform::UseHeadlessConsole(kWidth, kHeight);

  bmphead::WriteHeaderReport();

  const platform::Screen& screen = platform::ConsoleScreen();
  const std::vector<Line> lines = ExpectedLines(header);
  const bool signature = size >= 2 && data[0] == 'B' && data[1] == 'M';
  Require(lines.size() == (signature ? 17U : 16U), "line count against the signature");
  for (int row = 1; row <= kHeight; ++row) {
    const std::string cells = RowCells(screen, row);
    if (row <= static_cast<int>(lines.size())) {
      CheckLine(lines[static_cast<std::size_t>(row - 1)], cells);
    } else {
      Require(TrimRight(cells).empty(), "report wrote more lines than it has", cells);
    }
  }
  Require(screen.CursorColumn() == 1 && screen.CursorRow() == static_cast<int>(lines.size()) + 1,
          "cursor not at the first column below the report");

  Require(bmphead::CompressionCode == header[30], "CompressionCode is not the byte at 30");
  Require(bmphead::CompressionText == CompressionDescription(header[30]), "CompressionText");
  return 0;
}
