// SPDX-License-Identifier: MIT
// Field decoding: every field goes through BytesToLong, highest offset first.
#include "fields.h"

#include <array>
#include <cassert>

#include "driver.h"

namespace bmphead {

std::int32_t BytesToLong(std::string_view bytes) {
  // Unsigned arithmetic wraps by definition; the signed reading comes only at the end.
  std::uint32_t multiplier = 1;
  std::uint32_t total = 0;
  for (auto position = bytes.size(); position > 0; --position) {
    total += static_cast<std::uint8_t>(bytes[position - 1]) * multiplier;
    multiplier *= 256U;
  }
  return static_cast<std::int32_t>(total);
}

std::int32_t ReadField(Field field) {
  std::array<char, 4> bytes{};
  assert(field.width <= bytes.size() && field.offset + field.width <= HeaderBuffer.size());
  for (std::size_t i = 0; i < field.width; ++i) {
    bytes[i] = static_cast<char>(HeaderBuffer[field.offset + field.width - 1 - i]);
  }
  return BytesToLong(std::string_view(bytes.data(), field.width));
}

void ReadCompressionCode() {
  CompressionCode = static_cast<std::uint8_t>(ReadField(kCompression) & 0xFF);
}

}  // namespace bmphead
