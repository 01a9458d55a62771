// SPDX-License-Identifier: MIT
// UTF-16 and UTF-8 both ways, and the command line's splitting rules.
#include "platform/windows/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/utf8.h"

namespace platform::windows {

namespace {

void AppendUtf8(std::string& out, std::uint32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The surrogate pair's arithmetic, both ways, here alone. A code point's UTF-16 units: one, or
// a pair above the first plane.
struct Units {
  std::array<wchar_t, 2> unit;
  std::size_t count;
};

Units UnitsOf(std::uint32_t point) {
  if (point < 0x10000) {
    return {{static_cast<wchar_t>(point), 0}, 1};
  }
  point -= 0x10000;
  return {{static_cast<wchar_t>(0xD800 + (point >> 10)),
           static_cast<wchar_t>(0xDC00 + (point & 0x3FF))},
          2};
}

std::uint32_t PointOfPair(std::uint32_t high, std::uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// A lone surrogate's three bytes decode too, so that a name holding one comes back whole.
utf8::Decoded DecodeOne(std::string_view bytes) {
  return utf8::DecodeOne(bytes, utf8::Surrogates::kTaken);
}

constexpr bool IsBlank(wchar_t unit) {
  return unit == L' ' || unit == L'\t';
}

// Takes a command line apart from the front.
class CommandLineReader {
 public:
  explicit CommandLineReader(std::wstring_view line) : line_(line) {}

  bool AtEnd() const { return at_ == line_.size(); }

  void SkipBlanks() {
    while (AtBlank()) {
      ++at_;
    }
  }

  // Quotes anywhere in the program's name group blanks and are dropped, as cmd passes a path
  // typed as Z:\tools\"My Tools"\bmphead.exe; no escapes: a path ends in a backslash only as
  // a folder.
  std::wstring ProgramName() {
    std::wstring name;
    bool quoted = false;
    for (; !AtEnd() && (quoted || !AtBlank()); ++at_) {
      if (line_[at_] == L'"') {
        quoted = !quoted;
      } else {
        name += line_[at_];
      }
    }
    return name;
  }

  std::wstring Argument() {
    std::wstring argument;
    bool quoted = false;
    while (!AtEnd() && (quoted || !AtBlank())) {
      std::size_t backslashes = 0;
      while (!AtEnd() && line_[at_] == L'\\') {
        ++backslashes;
        ++at_;
      }
      if (!AtEnd() && line_[at_] == L'"') {
        TakeQuote(backslashes, argument, quoted);
        continue;
      }
      argument.append(backslashes, L'\\');
      if (!AtEnd() && (quoted || !AtBlank())) {
        argument += line_[at_++];
      }
    }
    return argument;
  }

 private:
  bool AtBlank() const { return !AtEnd() && IsBlank(line_[at_]); }

  // At a quote after `backslashes` of them: half the backslashes, then a literal quote after
  // an odd count, or two quotes inside quotes; else the quote opens or closes.
  void TakeQuote(std::size_t backslashes, std::wstring& argument, bool& quoted) {
    argument.append(backslashes / 2, L'\\');
    if (backslashes % 2 == 1) {
      argument += L'"';
    } else if (quoted && at_ + 1 < line_.size() && line_[at_ + 1] == L'"') {
      argument += L'"';
      ++at_;
    } else {
      quoted = !quoted;
    }
    ++at_;
  }

  std::wstring_view line_;
  std::size_t at_ = 0;
};

}  // namespace

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const auto unit = static_cast<std::uint32_t>(static_cast<std::uint16_t>(wide[at]));
    if (IsHighSurrogate(unit) && at + 1 < wide.size()) {
      const auto next = static_cast<std::uint32_t>(static_cast<std::uint16_t>(wide[at + 1]));
      if (IsLowSurrogate(next)) {
        AppendUtf8(out, PointOfPair(unit, next));
        ++at;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

bool WideFromUtf8(std::string_view bytes, std::wstring& wide) {
  wide.clear();
  wide.reserve(bytes.size());
  while (!bytes.empty()) {
    const utf8::Decoded decoded = DecodeOne(bytes);
    if (decoded.size == 0) {
      return false;
    }
    const Units units = UnitsOf(decoded.point);
    wide.append(units.unit.data(), units.count);
    bytes.remove_prefix(decoded.size);
  }
  return true;
}

std::size_t WideUnits(std::string_view character, wchar_t* units, std::size_t room) {
  std::size_t count = 0;
  while (!character.empty()) {
    const utf8::Decoded decoded = DecodeOne(character);
    const Units these = UnitsOf(decoded.point);
    if (decoded.size == 0 || count + these.count > room) {
      return 0;
    }
    std::copy_n(these.unit.begin(), these.count, units + count);
    count += these.count;
    character.remove_prefix(decoded.size);
  }
  return count;
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  if (line.empty()) {
    return arguments;
  }
  CommandLineReader reader(line);
  arguments.push_back(reader.ProgramName());
  for (reader.SkipBlanks(); !reader.AtEnd(); reader.SkipBlanks()) {
    arguments.push_back(reader.Argument());
  }
  return arguments;
}

}  // namespace platform::windows
