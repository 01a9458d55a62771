// The title column rule: 16-bit unsigned arithmetic cut to 8 bits.
#include "driver.h"

#include <gtest/gtest.h>

namespace bmphead {
namespace {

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

}  // namespace
}  // namespace bmphead
