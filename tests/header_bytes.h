// SPDX-License-Identifier: MIT
// Builds header bytes for tests field by field, little-endian, as a BMP file stores them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"
#include "fields.h"
#include "golden.h"

namespace bmphead::test {

class HeaderBytes {
 public:
  HeaderBytes& Signature(char first, char second) {
    Set(0, static_cast<std::uint8_t>(first));
    Set(1, static_cast<std::uint8_t>(second));
    return *this;
  }
  HeaderBytes& Put(Field field, std::uint32_t value) {
    for (std::size_t i = 0; i < field.width; ++i) {
      Set(field.offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return *this;
  }
  HeaderBytes& Set(std::size_t offset, std::uint8_t value) {
    if (bytes_.size() <= offset) {
      bytes_.resize(offset + 1);
    }
    bytes_[offset] = value;
    return *this;
  }
  // Bytes from a hex dump such as "42 4D 36".
  static HeaderBytes FromHex(const std::string& hex) {
    HeaderBytes header;
    std::size_t offset = 0;
    for (std::size_t i = 0; i + 2 <= hex.size(); i += 3) {
      header.Set(offset++, static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return header;
  }
  // The first bytes of a worked example, tests/golden/NAME.header.
  static HeaderBytes FromGolden(const std::string& name) {
    HeaderBytes header;
    header.bytes_ = GoldenHeader(name);
    return header;
  }
  // Loads the bytes into HeaderBuffer as a file of this length would, zeros past the end.
  void Load() const {
    HeaderBuffer.fill(0);
    for (std::size_t i = 0; i < bytes_.size() && i < HeaderBuffer.size(); ++i) {
      HeaderBuffer[i] = bytes_[i];
    }
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace bmphead::test
