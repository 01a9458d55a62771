// SPDX-License-Identifier: MIT
// The console on Windows: CONOUT$ and CONIN$, the visible window of the screen buffer, the
// input modes of the key wait, and the screen model drawn through the console API.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <string>

#include "platform/screen.h"
#include "platform/system.h"
#include "platform/windows/internal.h"
#include "platform/windows/key_input.h"
#include "platform/windows/text.h"
#include "platform/windows/win32.h"

namespace platform::windows {

int LastError() {
  const DWORD code = ::GetLastError();
  return code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE;
}

namespace {

HANDLE output = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
// The window's top-left cell in the screen buffer, and its size.
SHORT left = 0;
SHORT top = 0;
int width = 0;
int height = 0;
// The colours of the cell under the cursor at start, which all the text keeps.
WORD attribute = 0;
DWORD savedMode = 0;
// Set while the run's modes are on; the control handler's thread may put them back too.
std::atomic<bool> modesApplied{false};
bool shownOnce = false;

COORD At(int column, int row) {
  return {static_cast<SHORT>(left + column - 1), static_cast<SHORT>(top + row - 1)};
}

// The window's cells from `column` to the end of the row: blank, in the run's colours.
int Blank(int column, int row, bool colours) {
  const int cells = width - column + 1;
  const auto count = static_cast<DWORD>(cells);
  DWORD done = 0;
  if (::FillConsoleOutputCharacterW(output, L' ', count, At(column, row), &done) == FALSE) {
    return LastError();
  }
  if (colours &&
      ::FillConsoleOutputAttribute(output, attribute, count, At(column, row), &done) == FALSE) {
    return LastError();
  }
  return 0;
}

int Put(const wchar_t* units, std::size_t count, int column, int row) {
  DWORD done = 0;
  if (count > 0 && ::WriteConsoleOutputCharacterW(output, units, static_cast<DWORD>(count),
                                                  At(column, row), &done) == FALSE) {
    return LastError();
  }
  return 0;
}

// One row of the model. Cells of one UTF-16 unit go in runs; any other cell (a character two
// columns wide, one outside the first plane, one with combining marks) is written on its own
// at its column, and the right half of a wide character is never written, so that the
// console places each character where the model has it whatever width it gives it itself.
// Nothing is written past the window's last column, so the console never wraps or scrolls.
int DrawRow(const Screen& screen, int row) {
  std::span<const Screen::Code> cells = screen.RowCodes(row);
  cells = cells.first(std::min(cells.size(), static_cast<std::size_t>(width)));
  while (!cells.empty() && cells.back() == Screen::kBlank) {
    cells = cells.first(cells.size() - 1);
  }
  std::array<wchar_t, Screen::kLargestSide> run{};
  std::size_t runSize = 0;
  int runStart = 1;
  std::string text;
  for (std::size_t index = 0; index < cells.size(); ++index) {
    const Screen::Code code = cells[index];
    if (code == Screen::kRightHalf) {
      continue;  // its character, just before it, covers it
    }
    const int column = static_cast<int>(index) + 1;
    std::array<wchar_t, Screen::kCellBytes> units{};
    std::size_t count = 1;
    if (Screen::IsAscii(code)) {
      units[0] = static_cast<wchar_t>(code);
    } else {
      text.clear();
      screen.AppendText(text, code);
      count = WideUnits(text, units.data(), units.size());
      if (count == 0) {
        units[0] = L'?';  // not expected, the model's cells being UTF-8; the column stays filled
        count = 1;
      }
    }
    const bool wide = index + 1 < cells.size() && cells[index + 1] == Screen::kRightHalf;
    if (count == 1 && !wide) {
      if (runSize == 0) {
        runStart = column;
      }
      run[runSize++] = units[0];
      continue;
    }
    if (const int error = Put(run.data(), runSize, runStart, row); error != 0) {
      return error;
    }
    runSize = 0;
    if (column == width) {
      // Consoles that give each unit a cell of its own (wine, Windows before 10) would put a
      // mark, or the second half of a pair, past the edge: the last cell gets one unit.
      if (count > 1 && IsHighSurrogate(units[0])) {
        units[0] = L'?';
      }
      count = 1;
    }
    if (const int error = Put(units.data(), count, column, row); error != 0) {
      return error;
    }
  }
  if (const int error = Put(run.data(), runSize, runStart, row); error != 0) {
    return error;
  }
  const int used = static_cast<int>(cells.size());
  return used < width ? Blank(used + 1, row, false) : 0;
}

// Every row of the window drawn again; with `colours`, each in the run's colours first.
int DrawAll(const Screen& screen, int rows, bool colours) {
  for (int row = 1; row <= rows; ++row) {
    int error = colours ? Blank(1, row, true) : 0;
    if (error == 0 && !(colours && screen.RowCodes(row).empty())) {
      error = DrawRow(screen, row);
    }
    if (error != 0) {
      return error;
    }
  }
  return 0;
}

}  // namespace

void RestoreConsoleModes() {
  if (modesApplied.exchange(false)) {
    (void)::SetConsoleMode(input, savedMode);
  }
}

}  // namespace platform::windows

namespace platform::system {

using namespace platform::windows;  // NOLINT(google-build-using-namespace): this layer's own

bool OpenTerminal(TerminalSize& size) {
  // A console with no window (a process started with CREATE_NO_WINDOW) is one that nobody
  // sees or types into: none, so the rows go to standard error and nothing waits. A pseudo
  // console (ConPTY) has a window of its own for this, which its terminal shows.
  if (::GetConsoleWindow() == nullptr) {
    return false;
  }
  // The console itself, whatever the standard handles are; none for a service, a detached
  // process, or one whose standard streams are all pipes or files.
  output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE ||
      ::GetConsoleScreenBufferInfo(output, &info) == FALSE ||
      ::GetConsoleMode(input, &savedMode) == FALSE) {
    for (HANDLE* handle : {&output, &input}) {
      if (*handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(*handle);
        *handle = INVALID_HANDLE_VALUE;
      }
    }
    return false;
  }
  left = info.srWindow.Left;
  top = info.srWindow.Top;
  width = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, Screen::kLargestSide);
  height = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, Screen::kLargestSide);
  size = {width, height};
  attribute = info.wAttributes;
  DWORD read = 0;
  WORD under = 0;
  if (::ReadConsoleOutputAttribute(output, &under, 1, info.dwCursorPosition, &read) != FALSE &&
      read == 1) {
    attribute = under;
  }
  // Keys one at a time, unechoed, Ctrl-C a key; records rather than VT sequences.
  const DWORD runMode =
      savedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                      ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  modesApplied.store(true);
  if (::SetConsoleMode(input, runMode) == FALSE) {
    modesApplied.store(false);
  }
  return true;
}

void ReleaseTerminal() {
  RestoreConsoleModes();
  EndControlHandling();
}

// A console window has no line: its key records come whole.
long LineSpeed() {
  return 0;
}

// The console is not asked: its characters take the table's widths.
const TerminalWidths& ReportedWidths() {
  static const TerminalWidths kNone;
  return kNone;
}

void AwaitAnswers() {}

int ShowScreen(const Screen& screen) {
  const bool all = !shownOnce || screen.WasCleared();
  shownOnce = true;
  const int rows = std::min(screen.Height(), height);
  // A scroll moved every row; otherwise only the rows written are drawn again.
  if (all || screen.Scrolls() > 0) {
    if (const int error = DrawAll(screen, rows, all); error != 0) {
      return error;
    }
  } else {
    for (const int row : screen.ChangedRows()) {
      if (row > rows) {
        break;
      }
      if (const int error = DrawRow(screen, row); error != 0) {
        return error;
      }
    }
  }
  if (::SetConsoleCursorPosition(output, At(screen.CursorColumn(), screen.CursorRow())) == FALSE) {
    return LastError();
  }
  return 0;
}

KeyWait ReadKeyByte(unsigned char& byte, int timeoutMs, int& error) {
  const KeyWait wait = windows::ReadKeyByte(input, byte, timeoutMs);
  if (wait == KeyWait::kGone) {
    error = LastError();
  }
  return wait;
}

void DiscardTypedKeys() {
  if (input != INVALID_HANDLE_VALUE) {
    (void)::FlushConsoleInputBuffer(input);
  }
  ForgetPendingKeys();
}

}  // namespace platform::system
