// SPDX-License-Identifier: MIT
// UTF-8 decoding, once for the whole tool: the screen's cleaning of outside text and the
// Windows layer's conversion to UTF-16 differ only in what they make of a surrogate's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::utf8 {

enum class Surrogates : std::uint8_t {
  kRefused,  // not a character: the screen shows such bytes as it shows any stray byte
  kTaken,    // a Windows name may hold one alone, carried as its three bytes (as WTF-8 does)
};

struct Decoded {
  std::uint32_t point;
  std::size_t size;  // bytes taken; 0 when the front of the text is no sequence
};

// The shortest-form sequence at the front of `bytes` (not empty) and its code, at most
// U+10FFFF. A stray continuation byte, a lead byte no sequence has, a sequence cut short, an
// overlong form or a code above U+10FFFF give size 0. Inline: each caller's policy is a
// constant, and the screen takes every character of a name through here.
inline Decoded DecodeOne(std::string_view bytes, Surrogates surrogates) {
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
