// SPDX-License-Identifier: MIT
// The one UTF-8 decoder: what it takes from the front of a text, under each surrogate policy.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::utf8 {
namespace {

TEST(Utf8, DecodesTheShortestFormsAndNothingElse) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view bytes;
    std::uint32_t point;  // meaningful only when size is not 0
    std::size_t size;     // 0: no sequence at the front
    bool surrogate;       // refused under Surrogates::kRefused, as if size were 0
  } cases[] = {
      // Each form's first and last code; a byte after it (z) is not taken.
      {"\0"sv, 0x00, 1, false},
      {"\x7Fz", 0x7F, 1, false},
      {"\xC2\x80", 0x80, 2, false},
      {"\xDF\xBFz", 0x7FF, 2, false},
      {"\xE0\xA0\x80", 0x800, 3, false},
      {"\xEF\xBF\xBF", 0xFFFF, 3, false},
      {"\xF0\x90\x80\x80", 0x10000, 4, false},
      {"\xF4\x8F\xBF\xBFz", 0x10FFFF, 4, false},
      {"\xE2\x82\xAC", 0x20AC, 3, false},
      {"\xED\x9F\xBF", 0xD7FF, 3, false},  // just below the surrogates
      {"\xEE\x80\x80", 0xE000, 3, false},  // just above them
      // Overlong: a code written in more bytes than it needs.
      {"\xC0\xAF", 0, 0, false},
      {"\xC1\xBF", 0, 0, false},
      {"\xE0\x80\x80", 0, 0, false},
      {"\xE0\x9F\xBF", 0, 0, false},
      {"\xF0\x8F\xBF\xBF", 0, 0, false},
      // Stray continuation bytes, and lead bytes of no sequence.
      {"\x80", 0, 0, false},
      {"\xBF\x80", 0, 0, false},
      {"\xF5\x80\x80\x80", 0, 0, false},
      {"\xF8\x88\x80\x80\x80", 0, 0, false},
      {"\xFF", 0, 0, false},
      // Cut short, by the end of the text or by a byte that is no continuation.
      {"\xC3", 0, 0, false},
      {"\xE2\x82", 0, 0, false},
      {"\xF0\x9F\x98", 0, 0, false},
      {"\xE2\x28\xA1", 0, 0, false},
      {"\xF0\x9F\x98z", 0, 0, false},
      // Above U+10FFFF.
      {"\xF4\x90\x80\x80", 0, 0, false},
      {"\xF7\xBF\xBF\xBF", 0, 0, false},
      // Surrogate codes: taken under one policy only.
      {"\xED\xA0\x80", 0xD800, 3, true},
      {"\xED\xAF\xBF", 0xDBFF, 3, true},
      {"\xED\xB0\x80", 0xDC00, 3, true},
      {"\xED\xBF\xBFz", 0xDFFF, 3, true},
  };
  for (const auto& row : cases) {
    for (const Surrogates policy : {Surrogates::kRefused, Surrogates::kTaken}) {
      const bool refused = row.surrogate && policy == Surrogates::kRefused;
      const std::size_t size = refused ? 0 : row.size;
      const Decoded decoded = DecodeOne(row.bytes, policy);
      const std::string where = testing::PrintToString(std::string(row.bytes)) +
                                (policy == Surrogates::kRefused ? " refused" : " taken");
      EXPECT_EQ(decoded.size, size) << where;
      if (size != 0) {
        EXPECT_EQ(decoded.point, row.point) << where;
      }
    }
  }
}

}  // namespace
}  // namespace platform::utf8
