// SPDX-License-Identifier: MIT
// bmphead: shows the header of a BMP image file.
#include "driver.h"

int main(int argc, char* argv[]) {
  return platform::RunProgram(argc, argv, bmphead::RunViewer);
}
