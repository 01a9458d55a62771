// SPDX-License-Identifier: MIT
// The expected screens of the worked examples, shared with the terminal tests and the package
// check: tests/golden/NAME.screen, one line per row down to the last that holds text.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace bmphead::test {

inline std::vector<std::string> GoldenScreen(const std::string& name) {
  std::ifstream file(std::string(BMPHEAD_GOLDEN_DIR) + "/" + name + ".screen");
  std::vector<std::string> rows;
  for (std::string row; std::getline(file, row);) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace bmphead::test
