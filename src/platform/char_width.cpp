// SPDX-License-Identifier: MIT
// Looks a code point up in the table tools/gen_char_widths.py writes from the Unicode
// Character Database and the C library's widths; only code points that are not plain one
// column with no dispute are in it.
#include "platform/char_width.h"

#include <algorithm>

#include "platform/char_width_table.h"

namespace platform {
namespace {

using char_width_table::kRanges;
using char_width_table::Range;

// The search below needs each range in order and clear of the next one.
static_assert(std::ranges::all_of(kRanges,
                                  [](const Range& each) { return each.first <= each.last; }));
static_assert(std::ranges::adjacent_find(kRanges, [](const Range& before, const Range& after) {
                return before.last >= after.first;
              }) == kRanges.end());
static_assert(kRanges.back().last <= 0x10FFFF);
// A range of the default, or a dispute on what every terminal shows as '?', is a table fault.
static_assert(std::ranges::none_of(kRanges, [](const Range& each) {
  return each.dispute == Dispute::None ? each.kind == CharWidth::One
                                       : each.kind == CharWidth::Placeholder;
}));

}  // namespace

CharClass ClassOf(std::uint32_t point) {
  if (point > 0x10FFFF) {
    return {CharWidth::Placeholder, Dispute::None};
  }
  // The first range that does not end before the point.
  const auto* const range = std::ranges::lower_bound(kRanges, point, {}, &Range::last);
  if (range != kRanges.end() && range->first <= point) {
    return {range->kind, range->dispute};
  }
  return {CharWidth::One, Dispute::None};
}

CharWidth WidthOf(std::uint32_t point) {
  return ClassOf(point).width;
}

std::string_view CharWidthUnicodeVersion() {
  return char_width_table::kUnicodeVersion;
}

}  // namespace platform
