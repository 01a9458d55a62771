// SPDX-License-Identifier: MIT
// What the viewer needs from the machine: a text console, the command line, block reads of a
// file, the pending I/O status with its fatal report, and the end of the run. No system type
// and nothing of how the console works appears here: that is behind it, in src/platform/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace platform {

// One item of an output statement: a byte string, one character or a number in decimal.
class Item {
 public:
  Item(std::string_view text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  Item(const char* text) : text_(text) {}       // NOLINT(google-explicit-constructor)
  Item(char character);                         // NOLINT(google-explicit-constructor)
  Item(std::int32_t number);                    // NOLINT(google-explicit-constructor)
  Item(std::uint8_t number);                    // NOLINT(google-explicit-constructor)

  std::string_view Text() const {
    return ownSize_ == 0 ? text_ : std::string_view(own_.data(), ownSize_);
  }

 private:
  std::string_view text_;
  std::array<char, 12> own_{};  // "-2147483648" is the longest
  std::size_t ownSize_ = 0;     // nonzero when the text is held in own_
};

// The console. Each call of Write or WriteLine is one output statement: its text is on the
// screen when it returns, and a pending break ends the run there.
void ClearWindow();
void PlaceCursor(std::uint8_t column, std::uint8_t row);
void Write(std::initializer_list<Item> items);
void WriteLine(std::initializer_list<Item> items);
void EndLine();
// Waits for one key press, without echo.
void ReadKey();

// The command line.
int ArgumentCount();
std::string_view Argument(int index);

// A file opened for reading in blocks of one-byte records.
struct BlockFile {
  std::intptr_t handle = -1;
};

// A failure leaves its code as the pending I/O status and the file closed.
void OpenFile(BlockFile& file, std::string_view name);
// Reads up to buffer.size() bytes from the current position; fewer at the end of the file.
std::size_t ReadBlock(const BlockFile& file, std::span<std::uint8_t> buffer);
void CloseFile(BlockFile& file);

// Returns the pending I/O status and resets it to 0.
int TakeIoStatus();

// Where a check stands in the program, printed by the fatal I/O error report.
struct CheckSite {
  std::uint16_t segment;
  std::uint16_t offset;
};
// Ends the run with the fatal I/O error report when an I/O status is pending.
void CheckIo(CheckSite site);

// Sets up the console, runs the body and ends the run with the status it returns or with the
// status of an earlier end (fatal I/O error, break). The console is put back on every way out.
int RunProgram(int argc, char** argv, int (*body)());

}  // namespace platform
