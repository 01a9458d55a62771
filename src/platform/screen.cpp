// SPDX-License-Identifier: MIT
// The screen model, with the console's rules for writing, wrapping, scrolling and placing, and
// the cleaning of outside text where it enters a cell.
#include "platform/screen.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/utf8.h"

namespace platform {

namespace {

bool IsPrintableAscii(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return code >= 0x20 && code < 0x7F;
}

// A character with marks: the low byte, never that of a character, and the index above it.
constexpr Screen::Code kJoinedTag = 0x02;
constexpr std::size_t kMostJoined = std::size_t{1} << 24U;

bool IsJoined(Screen::Code code) {
  return (code & 0xFFU) == kJoinedTag;
}

// One character's UTF-8 bytes, the first in the low byte.
Screen::Code Pack(std::string_view character) {
  Screen::Code code = 0;
  for (std::size_t i = 0; i < character.size(); ++i) {
    code |= Screen::Code{static_cast<unsigned char>(character[i])} << (8U * i);
  }
  return code;
}

}  // namespace

std::size_t TerminalWidths::IndexOf(std::uint32_t point) const {
  return static_cast<std::size_t>(
      std::lower_bound(widths_.begin(), widths_.end(), point,
                       [](const auto& each, std::uint32_t key) { return each.first < key; }) -
      widths_.begin());
}

bool TerminalWidths::Find(std::uint32_t point, CharWidth& width) const {
  const std::size_t at = IndexOf(point);
  if (at == widths_.size() || widths_[at].first != point) {
    return false;
  }
  width = widths_[at].second;
  return true;
}

void TerminalWidths::Set(std::uint32_t point, CharWidth width) {
  CharWidth before = WidthOf(point);  // what a screen took while there was no report
  const std::size_t at = IndexOf(point);
  if (at < widths_.size() && widths_[at].first == point) {
    before = std::exchange(widths_[at].second, width);
  } else {
    widths_.insert(widths_.begin() + static_cast<std::ptrdiff_t>(at), {point, width});
  }
  if (width != before) {
    ++changes_;
  }
}

CharWidth Screen::Question::WidthFor(int columns) const {
  if (afterBase) {  // past the base's one column
    return columns == 1   ? CharWidth::Joining
           : columns == 2 ? CharWidth::One
                          : CharWidth::Placeholder;
  }
  return columns == 1 ? CharWidth::One : columns == 2 ? CharWidth::Two : CharWidth::Placeholder;
}

struct Screen::Sequence {
  std::size_t size;  // bytes taken from the text, at least 1
  CharWidth width;   // Placeholder: the cell shows '?'
  std::uint32_t point = 0;
  bool unreported = false;  // the terminal decides its width, and has not said yet
  bool afterBase = false;
};

// The character at the start of `bytes`: one valid UTF-8 sequence with its width, or a single
// stray byte (invalid, overlong, surrogate, truncated), which is never shown. A character whose
// columns the terminal decides takes the width it reported.
Screen::Sequence Screen::NextSequence(std::string_view bytes) const {
  const utf8::Decoded decoded = utf8::DecodeOne(bytes, utf8::Surrogates::kRefused);
  if (decoded.size == 0) {
    return {1, CharWidth::Placeholder};
  }
  if (decoded.point < 0x80) {
    return {1, decoded.point >= 0x20 && decoded.point != 0x7F ? CharWidth::One
                                                              : CharWidth::Placeholder};
  }
  // One already asked about needs no second look.
  if (const Question* asked = questions_.empty() ? nullptr : Asked(decoded.point)) {
    return {decoded.size, asked->table, decoded.point};
  }
  const CharClass kind = ClassOf(decoded.point);  // C1 controls are Placeholder there
  Sequence next{decoded.size, kind.width, decoded.point};
  if (kind.dispute != Dispute::None && reported_ != nullptr &&
      !reported_->Find(decoded.point, next.width)) {
    next.unreported = true;
    next.afterBase = kind.width == CharWidth::Joining || kind.dispute == Dispute::Terminals;
  }
  return next;
}

const Screen::Question* Screen::Asked(std::uint32_t point) const {
  const auto asked = std::find_if(questions_.begin(), questions_.end(),
                                  [point](const Question& each) { return each.point == point; });
  return asked == questions_.end() ? nullptr : &*asked;
}

void Screen::NoteQuestion(std::string_view character, const Sequence& sequence) {
  questions_.push_back({sequence.point,
                        std::string(sequence.afterBase ? "a" : "").append(character),
                        sequence.afterBase, sequence.width});
}

Screen::Screen(int width, int height, const TerminalWidths* reported)
    : width_(std::clamp(width, 1, kLargestSide)),
      height_(std::clamp(height, 1, kLargestSide)),
      rows_(width_, height_),
      reported_(reported) {}

Screen::Joined Screen::Spelled(Code code) const {
  if (IsJoined(code)) {
    return joined_[code >> 8U];
  }
  Joined text;
  for (; code != 0 && code != kRightHalf; code >>= 8U) {
    text.bytes[text.size++] = static_cast<char>(code & 0xFFU);
  }
  return text;
}

void Screen::AppendText(std::string& out, Code code) const {
  if (IsAscii(code)) {
    out += static_cast<char>(code);
  } else {
    const Joined text = Spelled(code);
    out.append(text.bytes.data(), text.size);
  }
}

int Screen::TrimmedWidth(int row) const {
  const std::span<const Code> cells = rows_.Row(row);
  std::size_t last = cells.size();
  while (last > 0 && cells[last - 1] == kBlank) {
    --last;
  }
  return static_cast<int>(last);
}

void Screen::Clear() {
  rows_.Empty();
  joined_.clear();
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
    if (IsPrintableAscii(bytes[0])) {
      bytes.remove_prefix(PutAscii(bytes));
      continue;
    }
    const Sequence next = NextSequence(bytes);
    if (next.unreported) {
      NoteQuestion(bytes.substr(0, next.size), next);
    }
    PutCharacter(bytes.substr(0, next.size), next.width);
    bytes.remove_prefix(next.size);
  }
}

void Screen::PutCharacter(std::string_view character, CharWidth width) {
  if (width == CharWidth::Joining) {
    Join(character);
  } else if (width == CharWidth::Placeholder || (width == CharWidth::Two && width_ < 2)) {
    PutAscii("?");  // a control code or a stray byte never reaches the terminal
  } else if (width == CharWidth::Two) {
    if (column_ == width_) {
      PutAscii(" ");  // as terminals do: the last column stays blank, the character moves on
    }
    PutCode(Pack(character), 2);
  } else {
    PutCode(Pack(character), 1);
  }
}

// The cursor's cell, with `cells` from it on about to be written, the gap before them blank.
// Writing over either half of a character two columns wide blanks its other half, as on a
// terminal, so no half is left standing alone.
Screen::Code* Screen::MakeRoom(std::size_t cells) {
  MarkChanged();
  Code* const row = rows_.Cells(row_);
  const std::size_t used = rows_.Used(row_);
  const auto first = static_cast<std::size_t>(column_ - 1);
  const std::size_t last = first + cells;
  if (first < used && row[first] == kRightHalf) {
    row[first - 1] = kBlank;
  }
  if (last < used && row[last] == kRightHalf) {
    row[last] = kBlank;
  }
  if (first > used) {
    std::fill(row + used, row + first, kBlank);
  }
  if (last > used) {
    rows_.SetUsed(row_, last);
  }
  return row + first;
}

void Screen::Advance(std::size_t cells) {
  column_ += static_cast<int>(cells);
  if (column_ > width_) {
    NextRow();
  }
}

// The printable ASCII at the front of `bytes` (at least its first byte), as much as the row has
// room for; returns how much that was.
std::size_t Screen::PutAscii(std::string_view bytes) {
  const auto room = std::min(bytes.size(), static_cast<std::size_t>(width_ - column_ + 1));
  std::size_t run = 1;
  while (run < room && IsPrintableAscii(bytes[run])) {
    ++run;
  }
  Code* const cells = MakeRoom(run);
  for (std::size_t i = 0; i < run; ++i) {
    cells[i] = static_cast<unsigned char>(bytes[i]);
  }
  Advance(run);
  return run;
}

void Screen::PutCode(Code code, int cells) {
  Code* const cell = MakeRoom(static_cast<std::size_t>(cells));
  cell[0] = code;
  if (cells == 2) {
    cell[1] = kRightHalf;
  }
  Advance(static_cast<std::size_t>(cells));
}

// A mark joins the character before the cursor on its row; with none there it shows as '?'.
void Screen::Join(std::string_view mark) {
  const std::span<const Code> cells = rows_.Row(row_);
  auto column = static_cast<std::size_t>(column_ - 1);
  if (column >= 1 && column <= cells.size() && cells[column - 1] == kRightHalf) {
    --column;
  }
  if (column < 1 || column > cells.size()) {
    PutAscii("?");
    return;
  }
  Code& code = rows_.Cells(row_)[column - 1];
  Joined text = Spelled(code);
  if (text.size + mark.size() > kCellBytes || joined_.size() == kMostJoined) {
    return;  // no room left in the cell: the mark is dropped
  }
  std::copy(mark.begin(), mark.end(), text.bytes.begin() + text.size);
  text.size = static_cast<std::uint8_t>(text.size + mark.size());
  joined_.push_back(text);
  code = static_cast<Code>((joined_.size() - 1) << 8U) | kJoinedTag;
  MarkChanged();
}

void Screen::MarkChanged() {
  if (!changed_.empty() && changed_.back() == row_) {
    return;  // nearly always: rows are written top to bottom
  }
  const auto at = std::lower_bound(changed_.begin(), changed_.end(), row_);
  if (at == changed_.end() || *at != row_) {
    changed_.insert(at, row_);
  }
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
  // The top row comes back blank as the bottom one, and the changed rows move up with the rest.
  rows_.Scroll(1);
  scrolls_ = std::min(scrolls_ + 1, height_);
  if (!changed_.empty() && changed_.front() == 1) {
    changed_.erase(changed_.begin());
  }
  for (int& row : changed_) {
    --row;
  }
}

std::size_t Screen::AppendAscii(std::string& out, std::span<const Code> cells) {
  // Room for all of them first: nearly always every cell is ASCII.
  const std::size_t at = out.size();
  out.resize(at + cells.size());
  char* const text = out.data() + at;
  std::size_t run = 0;
  while (run < cells.size() && IsAscii(cells[run])) {
    text[run] = static_cast<char>(cells[run]);
    ++run;
  }
  out.resize(at + run);
  return run;
}

void Screen::AppendRowText(std::string& out, int row) const {
  std::span<const Code> cells = rows_.Row(row).first(static_cast<std::size_t>(TrimmedWidth(row)));
  while (!cells.empty()) {
    const std::size_t run = AppendAscii(out, cells);
    if (run == 0) {
      AppendText(out, cells.front());
    }
    cells = cells.subspan(std::max<std::size_t>(run, 1));
  }
}

std::string Screen::RowText(int row) const {
  std::string text;
  AppendRowText(text, row);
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
  changed_.clear();
  scrolls_ = 0;
  cleared_ = false;
}

void Screen::ChangedEverywhere() {
  ForgetChanges();
  changed_.resize(static_cast<std::size_t>(height_));
  for (int row = 1; row <= height_; ++row) {
    changed_[static_cast<std::size_t>(row - 1)] = row;
  }
}

}  // namespace platform
