// UTF-16 and UTF-8 both ways, and the command line's splitting rules.
#include "platform/windows/text.h"

#include <cstdint>

namespace platform::windows {

namespace {

constexpr bool IsHighSurrogate(std::uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(std::uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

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
  std::size_t at = 0;
  if (line.empty()) {
    return arguments;
  }
  // The program's name: no escapes, since a path ends in a backslash only as a folder.
  std::wstring name;
  if (line[0] == L'"') {
    ++at;
    while (at < line.size() && line[at] != L'"') {
      name += line[at++];
    }
    if (at < line.size()) {
      ++at;
    }
  }
  while (at < line.size() && !IsBlank(line[at])) {
    name += line[at++];
  }
  arguments.push_back(std::move(name));
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) {
      ++at;
    }
    if (at == line.size()) {
      return arguments;
    }
    std::wstring argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';
        } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
          argument += L'"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
        continue;
      }
      argument.append(backslashes, L'\\');
      if (at < line.size() && (quoted || !IsBlank(line[at]))) {
        argument += line[at++];
      }
    }
    arguments.push_back(std::move(argument));
  }
}

}  // namespace platform::windows
