// SPDX-License-Identifier: MIT
// Files on Windows: opened by their wide names for reading only, shared with every other user
// of the file, never a device that would wait; GetLastError() codes, the numbering DOS used.
#include <algorithm>
#include <array>
#include <bit>
#include <cwctype>
#include <string>

#include "platform/system.h"
#include "platform/windows/internal.h"
#include "platform/windows/text.h"
#include "platform/windows/win32.h"

namespace platform::windows {

namespace {

// Longer names cannot name anything on Windows.
constexpr std::size_t kLongestName = 32767;

// NUL, under any of the names Windows gives it (nul, C:\folder\NUL.bmp on older systems), is
// the one device that reads without waiting: as an empty file.
bool IsNulDevice(const std::wstring& name) {
  std::array<wchar_t, 16> full{};
  const DWORD size =
      ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (size == 0 || size >= full.size()) {
    return false;
  }
  std::wstring path(full.data(), size);
  std::transform(path.begin(), path.end(), path.begin(),
                 [](wchar_t unit) { return static_cast<wchar_t>(std::towupper(unit)); });
  return path == L"\\\\.\\NUL";
}

}  // namespace

}  // namespace platform::windows

namespace platform::system {

int OpenForReading(std::string_view name, FileHandle& handle) {
  handle = -1;
  std::wstring wide;
  if (!windows::WideFromUtf8(name, wide) || wide.find(L'\0') != std::wstring::npos) {
    return ERROR_INVALID_NAME;
  }
  if (wide.size() > windows::kLongestName) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  // Read-only, and shared for reading, writing and deleting, so that an image another program
  // has open still opens here. Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open.
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return windows::LastError();
  }
  // A console or a serial port waits for input; a pipe is read to its end, as on POSIX.
  const DWORD type = ::GetFileType(file);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    const int code = windows::LastError();
    ::CloseHandle(file);
    return code;
  }
  if (type == FILE_TYPE_CHAR && !windows::IsNulDevice(wide)) {
    ::CloseHandle(file);
    return ERROR_ACCESS_DENIED;
  }
  handle = std::bit_cast<FileHandle>(file);
  return 0;
}

ReadResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  constexpr std::size_t kLargestRead = 1U << 30U;
  // Marked before the break is looked at: a break after this cancels the read, one before it
  // is seen here.
  windows::BeginCancellableRead(std::bit_cast<HANDLE>(handle));
  if (BreakPending()) {
    windows::EndCancellableRead();
    return {0, 0, true};
  }
  DWORD got = 0;
  const BOOL done =
      ::ReadFile(std::bit_cast<HANDLE>(handle), buffer.data(),
                 static_cast<DWORD>(std::min(buffer.size(), kLargestRead)), &got, nullptr);
  const DWORD code = done != FALSE ? 0 : ::GetLastError();
  windows::EndCancellableRead();
  if (done != FALSE) {
    return {got, 0, false};
  }
  if (code == ERROR_OPERATION_ABORTED && BreakPending()) {
    return {0, 0, true};
  }
  // The writer of a pipe has closed it, or (a named pipe's server) disconnected it, or a device
  // has nothing more: the end of the file.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_HANDLE_EOF) {
    return {0, 0, false};
  }
  return {0, code != 0 ? static_cast<int>(code) : ERROR_READ_FAULT, false};
}

int CloseFile(FileHandle handle) {
  if (::CloseHandle(std::bit_cast<HANDLE>(handle)) == FALSE) {
    return windows::LastError();
  }
  return 0;
}

}  // namespace platform::system
