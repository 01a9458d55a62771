// SPDX-License-Identifier: MIT
// Output statements on a console with no terminal: the cells they leave in the screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/io_status.h"
#include "platform/platform.h"

namespace platform {
namespace {

using Rows = std::vector<std::string>;

Rows FirstRows(std::size_t count) {
  Rows rows = ConsoleScreen().Rows();
  rows.resize(count);
  return rows;
}

TEST(Statements, ItemsOfAnyLengthGiveTheSameCellsAsOneText) {
  // A statement's items go into the model one after the other: at any length they must wrap
  // where the same text written at once would.
  for (const std::size_t length : {std::size_t{8}, std::size_t{230}, std::size_t{300}}) {
    const std::string name(length, 'n');
    UseHeadlessConsole(80, 25);
    WriteLine({"BitMaP File : \"", std::string_view(name), '"'});
    WriteLine({"Offset : ", std::int32_t{-2147483648}, std::uint8_t{255}});
    const std::string title = "BitMaP File : \"" + name + "\"";
    Rows expected;
    for (std::size_t at = 0; at < title.size(); at += 80) {
      expected.push_back(title.substr(at, 80));
    }
    if (title.size() % 80 == 0) {
      expected.emplace_back();  // the line end after a full row leaves an empty one
    }
    expected.emplace_back("Offset : -2147483648255");
    EXPECT_EQ(FirstRows(expected.size()), expected) << "name of " << length << " bytes";
  }
}

TEST(Statements, WriteNothingWhileAnIoStatusIsPending) {
  UseHeadlessConsole(80, 25);
  Write({"before"});
  FailIo(5);
  WriteLine({" during"});
  EndLine();
  EXPECT_EQ(TakeIoStatus(), 5);
  Write({" after"});
  EXPECT_EQ(FirstRows(2), (Rows{"before after", ""}));
}

}  // namespace
}  // namespace platform
