// SPDX-License-Identifier: MIT
// The one UTF-8 decoder (see utf8.h).
#include "platform/utf8.h"

namespace platform::utf8 {

Decoded DecodeOne(std::string_view bytes, Surrogates surrogates) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t size = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;  // below it the form is overlong; C0 and C1 are refused as leads
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    point = lead & 0x1FU;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0FU;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07U;
    least = 0x10000;
  } else {
    return {0, 0};
  }
  if (bytes.size() < size) {
    return {0, 0};
  }
  for (std::size_t at = 1; at < size; ++at) {
    const auto next = static_cast<unsigned char>(bytes[at]);
    if ((next & 0xC0U) != 0x80U) {
      return {0, 0};
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (point < least || point > 0x10FFFF || (surrogate && surrogates == Surrogates::kRefused)) {
    return {0, 0};
  }
  return {point, size};
}

}  // namespace platform::utf8
