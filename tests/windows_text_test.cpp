// SPDX-License-Identifier: MIT
// Windows text: UTF-16 names to UTF-8 and back, lone surrogates included, and the command
// line split by the C run-time's rules.
#include "platform/windows/text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace platform::windows {
namespace {

TEST(WindowsText, EveryWideStringComesBackFromItsUtf8) {
  const struct {
    std::wstring wide;
    std::string bytes;
  } cases[] = {
      {L"LOGO.BMP", "LOGO.BMP"},
      {L"\x041A\x0430\x0440\x0442\x0438\x043D\x043A\x0430.bmp",
       "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB0.bmp"},
      {L"\x753B\x50CF.bmp", "\xE7\x94\xBB\xE5\x83\x8F.bmp"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a pair: one character outside the first plane
      // Surrogates without their partner, which Windows names may hold: three bytes each.
      {L"a\xD800"
       L"b",
       "a\xED\xA0\x80"
       "b"},
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {L"end\xDBFF", "end\xED\xAF\xBF"},
      {L"", ""},
  };
  for (const auto& [wide, bytes] : cases) {
    EXPECT_EQ(Utf8FromWide(wide), bytes);
    std::wstring back;
    EXPECT_TRUE(WideFromUtf8(bytes, back)) << bytes;
    EXPECT_EQ(back, wide) << bytes;
  }
}

TEST(WindowsText, BytesThatNoWideStringGivesAreRefused) {
  for (const std::string bytes : {"\x80", "a\xC0\xAF", "\xE0\x80\x80", "\xF4\x90\x80\x80",
                                  "\xE2\x82", "\xF8\x88\x80\x80\x80", "\xFF"}) {
    std::wstring wide;
    EXPECT_FALSE(WideFromUtf8(bytes, wide)) << testing::PrintToString(bytes);
  }
}

TEST(WindowsText, ACellGivesItsUnitsWhenTheyFit) {
  std::array<wchar_t, 4> units{};
  EXPECT_EQ(WideUnits("e\xCC\x81", units.data(), units.size()), 2U);  // e and a combining acute
  EXPECT_EQ(units[1], L'\x0301');
  EXPECT_EQ(WideUnits("\xF0\x9F\x98\x80", units.data(), units.size()), 2U);
  EXPECT_EQ(WideUnits("\xF0\x9F\x98\x80", units.data(), 1), 0U);
  EXPECT_EQ(WideUnits("\xC3", units.data(), units.size()), 0U);
}

TEST(WindowsText, TheCommandLineSplitsAsTheCRunTimeSplitsIt) {
  using Arguments = std::vector<std::wstring>;
  const struct {
    std::wstring line;
    Arguments arguments;
  } cases[] = {
      {L"bmphead.exe LOGO.BMP", {L"bmphead.exe", L"LOGO.BMP"}},
      {L"bmphead.exe", {L"bmphead.exe"}},
      {L"", {}},
      // The program's name: within quotes, or up to a blank; backslashes as they are.
      {L"\"C:\\Program Files\\bmphead.exe\" x", {L"C:\\Program Files\\bmphead.exe", L"x"}},
      {L"C:\\tools\\bmphead.exe\t x  ", {L"C:\\tools\\bmphead.exe", L"x"}},
      // Quotes anywhere in it, as cmd passes a path typed with a quoted folder in it.
      {L"Z:\\tools\\\"My Tools\"\\bmphead.exe LOGO.BMP",
       {L"Z:\\tools\\My Tools\\bmphead.exe", L"LOGO.BMP"}},
      {L"bmphead.exe\"x y\" z", {L"bmphead.exex y", L"z"}},
      {L"\"C:\\My Tools\"\\bmphead.exe\t\"a b\"", {L"C:\\My Tools\\bmphead.exe", L"a b"}},
      {L"\"C:\\no end x", {L"C:\\no end x"}},
      {L"\"\" x", {L"", L"x"}},
      // The arguments (the examples of Microsoft's own description of the rules).
      {L"p \"abc\" d e", {L"p", L"abc", L"d", L"e"}},
      {L"p a\\\\b d\"e f\"g h", {L"p", L"a\\\\b", L"de fg", L"h"}},
      {L"p a\\\\\\\"b c d", {L"p", L"a\\\"b", L"c", L"d"}},
      {L"p a\\\\\\\\\"b c\" d e", {L"p", L"a\\\\b c", L"d", L"e"}},
      {L"p a\"b\"\" c d", {L"p", L"ab\" c d"}},
      // An empty argument is an argument; trailing backslashes are literal.
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p C:\\images\\", {L"p", L"C:\\images\\"}},
      {L"p \"C:\\my images\\logo.bmp\" second", {L"p", L"C:\\my images\\logo.bmp", L"second"}},
  };
  for (const auto& [line, arguments] : cases) {
    EXPECT_EQ(SplitCommandLine(line), arguments) << Utf8FromWide(line);
  }
}

}  // namespace
}  // namespace platform::windows
