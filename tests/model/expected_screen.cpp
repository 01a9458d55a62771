// SPDX-License-Identifier: MIT
// The screen bmphead should show, from the model of the report and of the console's rules
// alone, for the terminal tests to compare the tool's screen with:
//
//   expected_screen [--columns POINT=COLUMNS,...] WIDTH HEIGHT NAME [HEADER]
//
// NAME is the file name as the tool gets it, any bytes. With HEADER (a file, or - for standard
// input) the screen once the report of its first 512 bytes is shown; without it the title
// alone, as while the read waits. Prints the cursor's column and row, then each of the HEIGHT
// rows as a terminal's capture gives them. --columns says how the terminal draws the
// characters whose columns it decides (console_model::TerminalColumns); the table's widths for
// the others.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <istream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "console_model.h"
#include "report_model.h"

namespace {

// The title line at its column on row 2, then the empty row below it.
void WriteTitle(console_model::Model& console, std::string_view name) {
  console.Place(report_model::TitleColumn(name.size()), 2);
  console.Write("BitMaP File : \"");
  console.Write(name);
  console.Write("\"");
  console.EndLine();
  console.EndLine();
}

report_model::Header ReadHeader(std::istream& in) {
  report_model::Header header{};
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  return header;
}

int Usage() {
  std::fputs("usage: expected_screen [--columns POINT=COLUMNS,...] WIDTH HEIGHT NAME [HEADER]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  console_model::TerminalColumns terminal;
  if (argc > 2 && std::string_view(argv[1]) == "--columns") {
    // POINT=COLUMNS,..., the code points in hexadecimal
    std::string_view list = argv[2];
    while (!list.empty()) {
      const std::string_view entry = list.substr(0, list.find(','));
      list.remove_prefix(std::min(list.size(), entry.size() + 1));
      const std::size_t equals = entry.find('=');
      std::uint32_t point = 0;
      int columns = 0;
      if (equals == std::string_view::npos ||
          std::from_chars(entry.data(), entry.data() + equals, point, 16).ec != std::errc{} ||
          std::from_chars(entry.data() + equals + 1, entry.data() + entry.size(), columns).ec !=
              std::errc{}) {
        return Usage();
      }
      terminal[point] = columns;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 4 || argc > 5) {
    return Usage();
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width < 1 || height < 1) {
    return Usage();
  }
  console_model::Model console(width, height, std::move(terminal));
  WriteTitle(console, argv[3]);
  if (argc == 5) {
    const std::string path = argv[4];
    std::ifstream file;
    if (path != "-") {
      file.open(path, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "expected_screen: cannot read %s\n", path.c_str());
        return 1;
      }
    }
    const report_model::Header header = ReadHeader(path == "-" ? std::cin : file);
    for (const report_model::Line& line : report_model::ExpectedLines(header)) {
      console.Write(line.Text());
      console.EndLine();
    }
  }
  std::printf("%d %d\n", console.column, console.row);
  for (int row = 1; row <= height; ++row) {
    std::printf("%s\n", console.RowText(row).c_str());
  }
  return 0;
}
