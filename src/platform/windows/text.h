// SPDX-License-Identifier: MIT
// Text on Windows: the system's wide (UTF-16) strings and the UTF-8 the rest of the tool uses,
// and the command line split into arguments. No system call here, so the rules can be checked
// on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::windows {

// The two halves of a UTF-16 surrogate pair.
constexpr bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 as the system has it to UTF-8. A surrogate without its partner, which a Windows name
// may hold, takes the three bytes its code would (as WTF-8 does), so that WideFromUtf8 gives
// back the same units and such a name still opens.
std::string Utf8FromWide(std::wstring_view wide);

// The reverse, for names and for the screen model's cells. False for bytes that no wide string
// gives (a stray or cut-short sequence, an overlong form, a code above U+10FFFF).
bool WideFromUtf8(std::string_view bytes, std::wstring& wide);

// The units of one character of the screen model, at most `room`; the count written, 0 when
// the text is not UTF-8 or does not fit.
std::size_t WideUnits(std::string_view character, wchar_t* units, std::size_t room);

// The command line split the way the Microsoft C run-time splits it for main(): the program's
// name up to the first blank outside quotes, which may stand anywhere in it and are dropped,
// its backslashes taken as they are; then arguments separated by
// blanks (space, tab), where quotes group blanks into an argument, 2n backslashes before a quote
// give n backslashes and the quote groups, 2n+1 give n and a literal quote, other backslashes
// are literal, and two quotes inside quotes give one literal quote.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace platform::windows
