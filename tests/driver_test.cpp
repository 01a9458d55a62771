// SPDX-License-Identifier: MIT
// The driver: the title column rule, and whole runs on a console with no terminal.
#include "driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "header_bytes.h"
#include "platform/arguments.h"
#include "platform/console.h"

namespace bmphead {
namespace {

namespace fs = std::filesystem;

TEST(TitleColumn, FollowsTheCentringRuleWithItsWraparound) {
  struct Case {
    std::size_t length;
    int column;
  };
  const Case cases[] = {
      {0, 33}, {1, 32},   {8, 29},   {12, 27},  {40, 13},   {63, 1},    {64, 1},    {65, 0},
      {66, 0}, {67, 255}, {80, 249}, {81, 248}, {126, 226}, {255, 161}, {256, 161}, {4000, 81},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeTitleColumn(c.length), c.column) << "name length " << c.length;
  }
}

// Runs the viewer with `name` as its argument, in a folder of its own where `name` holds
// `bytes`, and returns the screen's rows down to the last that holds text.
std::vector<std::string> RunOn(const std::string& name, const std::vector<std::uint8_t>& bytes,
                               int& status) {
  // A folder of this run's own, so that test runs side by side do not meet.
  const fs::path dir =
      fs::temp_directory_path() / ("bmphead-driver-test-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string argument = name;
  const char* const arguments[] = {"bmphead", argument.c_str(), nullptr};
  platform::SetCommandLine({1, arguments});
  StartFreshRun();
  platform::UseHeadlessConsole(80, 25);
  status = RunViewer();
  fs::current_path(before);
  fs::remove_all(dir);

  std::vector<std::string> rows = platform::ConsoleScreen().Rows();
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  return rows;
}

TEST(Driver, WorkedExamplesGiveTheirWholeScreens) {
  const std::pair<const char*, const char*> examples[] = {
      {"LOGO.BMP", "logo"},
      {"TOPDOWN.BMP", "topdown"},
  };
  for (const auto& [name, screen] : examples) {
    int status = -1;
    EXPECT_EQ(RunOn(name, test::HeaderBytes::FromGolden(screen).Bytes(), status),
              test::GoldenScreen(screen))
        << name;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(platform::ConsoleScreen().CursorRow(), 21) << name;
    EXPECT_EQ(platform::ConsoleScreen().CursorColumn(), 1) << name;
  }
}

}  // namespace
}  // namespace bmphead
