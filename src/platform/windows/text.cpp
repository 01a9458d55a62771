// SPDX-License-Identifier: MIT
// UTF-16 and UTF-8 both ways, and the command line's splitting rules.
#include "platform/windows/text.h"

#include <cstdint>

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

// One code point from the front of `bytes`, surrogate codes included; its length in `size`, 0
// when the bytes are not such a sequence.
std::uint32_t DecodeOne(std::string_view bytes, std::size_t& size) {
  size = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    size = 1;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1FU;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0FU;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07U;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0U) != 0x80) {
      return 0;
    }
    point = (point << 6) | (byte(at) & 0x3FU);
  }
  if (point < least || point > 0x10FFFF) {
    return 0;
  }
  size = length;
  return point;
}

void AppendWide(std::wstring& out, std::uint32_t point) {
  if (point < 0x10000) {
    out += static_cast<wchar_t>(point);
    return;
  }
  point -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (point >> 10));
  out += static_cast<wchar_t>(0xDC00 + (point & 0x3FF));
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
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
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
    std::size_t size = 0;
    const std::uint32_t point = DecodeOne(bytes, size);
    if (size == 0) {
      return false;
    }
    AppendWide(wide, point);
    bytes.remove_prefix(size);
  }
  return true;
}

std::size_t WideUnits(std::string_view character, wchar_t* units, std::size_t room) {
  std::size_t count = 0;
  while (!character.empty()) {
    std::size_t size = 0;
    const std::uint32_t point = DecodeOne(character, size);
    const std::size_t needed = point < 0x10000 ? 1 : 2;
    if (size == 0 || count + needed > room) {
      return 0;
    }
    if (needed == 1) {
      units[count] = static_cast<wchar_t>(point);
    } else {
      units[count] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
      units[count + 1] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    }
    count += needed;
    character.remove_prefix(size);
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
