// The screen model, with the console's rules for writing, wrapping, scrolling and placing, and
// the cleaning of outside text where it enters a cell.
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

struct Range {
  std::uint32_t first;
  std::uint32_t last;
};

// Characters a terminal gives no column (combining marks, invisible format and direction
// controls, variation selectors) or two (East Asian wide and fullwidth, most emoji). In one cell
// of the model they would shift or erase their neighbours, and direction controls would
// reorder the line, so they show as '?'. Sorted, for a binary search.
constexpr std::array kNotOneColumn = std::to_array<Range>({
    {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},
    {0x0610, 0x061A},   {0x061C, 0x061C},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},
    {0x1100, 0x115F},   {0x1160, 0x11FF},   {0x180B, 0x180F},   {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x20D0, 0x20FF},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE00, 0xFE19},
    {0xFE20, 0xFE6F},   {0xFEFF, 0xFEFF},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0xFFF9, 0xFFFB},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    {0xE0000, 0xE0FFF},
});

struct Sequence {
  std::size_t size;  // bytes taken from the text, at least 1
  bool showable;     // false: the cell shows '?'
};

// The character at the start of `bytes`: one valid UTF-8 sequence, shown as itself unless it
// is a control character (C0, DEL, C1), or a single stray byte (invalid, overlong, surrogate,
// truncated), which is never shown.
Sequence NextSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return {1, lead >= 0x20 && lead != 0x7F};
  }
  std::size_t size = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07U;
  } else {
    return {1, false};
  }
  if (bytes.size() < size) {
    return {1, false};
  }
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0U) != 0x80U) {
      return {1, false};
    }
    point = (point << 6U) | (next & 0x3FU);
  }
  const bool overlong = (size == 3 && point < 0x800) || (size == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF) {
    return {1, false};
  }
  const bool c1Control = point <= 0x9F;
  return {size, !c1Control && TakesOneColumn(point)};
}

bool IsPrintableAscii(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 0x20 && code < 0x7F;
}

// Nonzero when a byte among the eight at `bytes` is not printable ASCII: below 0x20, or
// reaching 0x80 once 1 is added (0x7F and above). Exact for the word as a whole.
std::uint64_t UnprintableBits(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHighBits;
  const std::uint64_t above = ((word + kOnes) | word) & kHighBits;
  return below | above;
}

// Length of the run of printable ASCII at the front of `bytes`, at most `limit`.
std::size_t PrintableRun(const char* bytes, std::size_t limit) {
  if (limit >= 8) {
    // Nearly always all of it is plain text: check every word without a branch, the last one
    // overlapping, and look byte by byte only when something else is there.
    std::uint64_t found = UnprintableBits(bytes + limit - 8);
    for (std::size_t at = 0; at + 8 < limit; at += 8) {
      found |= UnprintableBits(bytes + at);
    }
    if (found == 0) {
      return limit;
    }
  }
  std::size_t run = 0;
  while (run < limit && IsPrintableAscii(bytes[run])) {
    ++run;
  }
  return run;
}

// Stands in the text for a cell whose character is kept apart; never printable ASCII.
constexpr char kMultiByteMark = '\x80';

}  // namespace

bool TakesOneColumn(std::uint32_t point) {
  const auto* const range =
      std::lower_bound(kNotOneColumn.begin(), kNotOneColumn.end(), point,
                       [](const Range& each, std::uint32_t value) { return each.last < value; });
  return range == kNotOneColumn.end() || point < range->first;
}

// No cell past a row's used part is read (see BlankUpToCursor), and used_ is set below.
// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
Screen::Screen(int width, int height)
    : width_(std::clamp(width, 1, kLargestSide)),
      height_(std::clamp(height, 1, kLargestSide)),
      text_(inlineText_.data()) {
  const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (cells > inlineText_.size()) {
    heapText_.resize(cells);
    text_ = heapText_.data();
  }
  std::fill_n(used_.begin(), height_, 0);
}

Screen::Cell Screen::At(int column, int row) const {
  if (column > used_[static_cast<std::size_t>(row - 1)]) {
    return Cell{};
  }
  const std::size_t index = Index(column, row);
  if (text_[index] == kMultiByteMark) {
    const auto kept = std::find_if(multiByte_.begin(), multiByte_.end(),
                                   [&](const MultiByteCell& each) { return each.index == index; });
    if (kept != multiByte_.end()) {
      return kept->cell;
    }
  }
  Cell cell;
  cell.bytes[0] = text_[index];
  return cell;
}

int Screen::TrimmedWidth(int row) const {
  const char* text = &text_[Index(1, row)];
  int last = used_[static_cast<std::size_t>(row - 1)];
  while (last > 0 && text[last - 1] == ' ') {
    --last;
  }
  return last;
}

void Screen::Clear() {
  std::fill_n(used_.begin(), height_, 0);
  multiByte_.clear();
  ForgetChanges();
  cleared_ = true;
  column_ = 1;
  row_ = 1;
}

void Screen::PlaceCursor(int column, int row) {
  if (column >= 1 && column <= width_ && row >= 1 && row <= height_) {
    column_ = column;
    row_ = row;
  }
}

void Screen::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Printable ASCII, nearly all the tool writes, goes in as many cells as the row has left.
    const auto room = std::min(bytes.size(), static_cast<std::size_t>(width_ - column_ + 1));
    const std::size_t run = PrintableRun(bytes.data(), room);
    if (run > 0) {
      PutAscii(bytes.substr(0, run));
      bytes.remove_prefix(run);
      continue;
    }
    const Sequence next = NextSequence(bytes);
    if (next.showable) {
      Cell cell;
      std::copy_n(bytes.begin(), next.size, cell.bytes.begin());
      cell.size = static_cast<std::uint8_t>(next.size);
      PutMultiByte(cell);
    } else {
      PutAscii("?");  // a control code or a stray byte never reaches the terminal
    }
    bytes.remove_prefix(next.size);
  }
}

// The run fits in the row from the cursor on.
void Screen::PutAscii(std::string_view run) {
  BlankUpToCursor();
  const std::size_t index = Index(column_, row_);
  if (!multiByte_.empty()) {
    ForgetMultiByte(index, index + run.size());
  }
  std::copy(run.begin(), run.end(), text_ + index);
  Advance(static_cast<int>(run.size()));
}

void Screen::PutMultiByte(const Cell& cell) {
  BlankUpToCursor();
  const std::size_t index = Index(column_, row_);
  ForgetMultiByte(index, index + 1);
  multiByte_.push_back({index, cell});
  text_[index] = kMultiByteMark;
  Advance(1);
}

// Cells past a row's used part hold whatever was there; a write beyond it blanks the gap.
void Screen::BlankUpToCursor() {
  const int used = used_[static_cast<std::size_t>(row_ - 1)];
  if (used < column_ - 1) {
    std::fill(text_ + Index(used + 1, row_), text_ + Index(column_, row_), ' ');
  }
}

// Past the last column the cursor goes at once to the next row.
void Screen::Advance(int cells) {
  const auto row = static_cast<std::size_t>(row_ - 1);
  MarkChanged(row_);
  used_[row] = static_cast<std::uint16_t>(std::max<int>(used_[row], column_ + cells - 1));
  if (column_ + cells <= width_) {
    column_ += cells;
  } else {
    NextRow();
  }
}

void Screen::ForgetMultiByte(std::size_t first, std::size_t last) {
  std::erase_if(multiByte_, [&](const MultiByteCell& kept) {
    return kept.index >= first && kept.index < last;
  });
}

void Screen::EndLine() {
  NextRow();
}

void Screen::NextRow() {
  column_ = 1;
  if (row_ < height_) {
    ++row_;
    return;
  }
  const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  const auto width = static_cast<std::size_t>(width_);
  // memmove: cells past a row's used part may never have been written.
  std::memmove(text_, text_ + width, cells - width);
  std::copy(used_.begin() + 1, used_.begin() + height_, used_.begin());
  used_[static_cast<std::size_t>(height_ - 1)] = 0;
  if (!multiByte_.empty()) {
    ForgetMultiByte(0, static_cast<std::size_t>(width_));
    for (MultiByteCell& kept : multiByte_) {
      kept.index -= static_cast<std::size_t>(width_);
    }
  }
  MarkAllChanged();
}

std::string Screen::RowText(int row) const {
  std::string text;
  VisitRowText(row, [&](std::string_view piece) { text += piece; });
  return text;
}

std::vector<std::string> Screen::Rows() const {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(height_));
  for (int row = 1; row <= height_; ++row) {
    rows.push_back(RowText(row));
  }
  return rows;
}

void Screen::ForgetChanges() {
  firstChanged_ = height_ + 1;
  lastChanged_ = 0;
  cleared_ = false;
}

void Screen::MarkChanged(int row) {
  firstChanged_ = std::min(firstChanged_, row);
  lastChanged_ = std::max(lastChanged_, row);
}

void Screen::MarkAllChanged() {
  firstChanged_ = 1;
  lastChanged_ = height_;
}

}  // namespace platform
