// SPDX-License-Identifier: MIT
// What the viewer writes, worked out apart from it: the title's column from the name's length,
// and the report's lines from the file's first bytes, each field decoded here on its own
// (little-endian; the 2-byte fields unsigned, the 4-byte fields signed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report_model {

// The file's first bytes as the viewer holds them: zero past the end of the file.
using Header = std::array<std::uint8_t, 512>;

// Centred on an 80-column screen in 16-bit unsigned arithmetic, then cut to 8 bits.
inline int TitleColumn(std::size_t length) {
  return static_cast<int>(((((80U - length) & 0xFFFFU) >> 1U) - 7U) & 0xFFU);
}

inline std::int64_t Signed32(const Header& header, std::size_t offset) {
  const std::uint32_t value =
      std::uint32_t{header[offset]} | std::uint32_t{header[offset + 1]} << 8U |
      std::uint32_t{header[offset + 2]} << 16U | std::uint32_t{header[offset + 3]} << 24U;
  std::int32_t reading = 0;
  std::memcpy(&reading, &value, sizeof reading);
  return reading;
}

inline std::int64_t Unsigned16(const Header& header, std::size_t offset) {
  return header[offset] + 256 * header[offset + 1];
}

// One expected line: fixed text alone, or a label, a decimal number and what follows it.
struct Line {
  std::string_view label;
  std::optional<std::int64_t> value;
  std::string tail;

  std::string Text() const {
    return std::string(label) + (value ? std::to_string(*value) : "") + tail;
  }
};

inline std::string_view CompressionDescription(std::uint8_t code) {
  switch (code) {
    case 0:
      return "No Compression";
    case 1:
      return "Run Length ( 8 bits per pixel )";
    case 2:
      return "Run Length ( 4 bits per pixel )";
    default:
      return "";
  }
}

inline std::vector<Line> ExpectedLines(const Header& h) {
  const std::string_view rule = "******************************************";
  std::vector<Line> lines;
  lines.push_back({"************* BitMaP Header **************", {}, ""});
  if (h[0] == 0x42 && h[1] == 0x4D) {
    lines.push_back({"File Type : BMP", {}, ""});
  }
  lines.push_back({"File Size = ", Signed32(h, 2), " Bytes"});
  lines.push_back({"Offset : ", Signed32(h, 10), ""});
  lines.push_back({rule, {}, ""});
  lines.push_back({"*********** BitMaP Information ***********", {}, ""});
  lines.push_back({"Byte In Header = ", Signed32(h, 14), " Bytes Currently"});
  lines.push_back({"Width of Bitmap  = ", Signed32(h, 18), " Pixels"});
  lines.push_back({"Height of Bitmap = ", Signed32(h, 22), " Pixels"});
  lines.push_back({"Number of Colour Planes = ", Unsigned16(h, 26), ""});
  lines.push_back({"Number of Bits Per Pixel = ", Unsigned16(h, 28), ""});
  lines.push_back({"Type of Compression : ", h[30],
                   std::string(" ==> ") + std::string(CompressionDescription(h[30]))});
  lines.push_back({"Size of Image = ", Signed32(h, 34), " Bytes"});
  lines.push_back({"Horizontal Resolution = ", Signed32(h, 38), " Pixels/meter"});
  lines.push_back({"Vertical Resolution   = ", Signed32(h, 42), " Pixels/meter"});
  lines.push_back({"Colour Used By BitMaP = ", Signed32(h, 46), " Colour"});
  lines.push_back({rule, {}, ""});
  return lines;
}

}  // namespace report_model
