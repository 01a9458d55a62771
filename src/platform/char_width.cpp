// SPDX-License-Identifier: MIT
// Looks a code point up in the table tools/gen_char_widths.py writes from the Unicode
// Character Database; only code points that are not plain one column are in it.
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

}  // namespace

CharWidth WidthOf(std::uint32_t point) {
  if (point > 0x10FFFF) {
    return CharWidth::Hidden;
  }
  // The first range that does not end before the point.
  const auto* const range = std::ranges::lower_bound(kRanges, point, {}, &Range::last);
  return range != kRanges.end() && range->first <= point ? range->kind : CharWidth::One;
}

std::string_view CharWidthUnicodeVersion() {
  return char_width_table::kUnicodeVersion;
}

}  // namespace platform
