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
// overlong form or a code above U+10FFFF give size 0.
Decoded DecodeOne(std::string_view bytes, Surrogates surrogates);

}  // namespace platform::utf8
