// SPDX-License-Identifier: MIT
// Decoding of the numeric fields of a BMP file header and information header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bmphead {

// Where each field the tool shows lives, as the BMP format documents it.
struct Field {
  std::size_t offset;
  std::size_t width;  // 2 or 4 bytes
};

inline constexpr Field kFileSize{2, 4};          // bfSize
inline constexpr Field kPixelDataOffset{10, 4};  // bfOffBits
inline constexpr Field kInfoHeaderSize{14, 4};   // biSize
inline constexpr Field kWidth{18, 4};            // biWidth
inline constexpr Field kHeight{22, 4};           // biHeight
inline constexpr Field kPlanes{26, 2};           // biPlanes
inline constexpr Field kBitCount{28, 2};         // biBitCount
inline constexpr Field kCompression{30, 4};      // biCompression
inline constexpr Field kImageSize{34, 4};        // biSizeImage
inline constexpr Field kXPixelsPerMeter{38, 4};  // biXPelsPerMeter
inline constexpr Field kYPixelsPerMeter{42, 4};  // biYPelsPerMeter
inline constexpr Field kColoursUsed{46, 4};      // biClrUsed

// Reads the bytes as a base-256 number, first byte most significant, modulo 2^32.
std::int32_t BytesToLong(std::string_view bytes);

// The field's bytes in HeaderBuffer read as a little-endian number.
std::int32_t ReadField(Field field);

// Reads the compression field and keeps its low byte in CompressionCode.
void ReadCompressionCode();

}  // namespace bmphead
