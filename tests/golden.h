// SPDX-License-Identifier: MIT
// The worked examples, shared with the terminal tests and the package check: in tests/golden/,
// NAME.header holds the first 54 bytes of the example's file and NAME.screen its expected
// screen, one line per row down to the last that holds text.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmphead::test {

inline std::ifstream OpenGolden(const std::string& file) {
  std::ifstream stream(std::string(BMPHEAD_GOLDEN_DIR) + "/" + file, std::ios::binary);
  if (!stream) {
    throw std::runtime_error("cannot read tests/golden/" + file);
  }
  return stream;
}

inline std::vector<std::string> GoldenScreen(const std::string& name) {
  std::ifstream file = OpenGolden(name + ".screen");
  std::vector<std::string> rows;
  for (std::string row; std::getline(file, row);) {
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::uint8_t> GoldenHeader(const std::string& name) {
  std::ifstream file = OpenGolden(name + ".header");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace bmphead::test
