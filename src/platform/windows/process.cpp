// SPDX-License-Identifier: MIT
// The process on Windows: the wide command line, the standard streams, and the console's
// control events (Ctrl-C a key, Ctrl-Break the break), whose handler runs on a thread of its own.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/windows/internal.h"
#include "platform/windows/key_input.h"
#include "platform/windows/text.h"
#include "platform/windows/win32.h"

namespace platform::windows {

namespace {

// The file whose blocked read a break cancels: only that read, never a console call the tool
// may have moved on to.
std::atomic<HANDLE> readFile{nullptr};
std::atomic<bool> controlC{false};
// Handlers running now, and whether they may still act.
std::atomic<int> handlersRunning{0};
std::atomic<bool> ending{false};

// How long a break keeps trying to cancel a read that has not reached the system yet, and how
// long the end of the run waits for a handler (a handler returns in far less).
constexpr ULONGLONG kCancelForMs = 1000;
constexpr ULONGLONG kEndWaitMs = 2000;
constexpr DWORD kRetryMs = 5;

// A break that arrives just before the read starts finds nothing to cancel, so it tries again
// until the read has returned or the break was taken.
void CancelBlockedRead() {
  const ULONGLONG start = ::GetTickCount64();
  for (HANDLE file = readFile.load(); file != nullptr && BreakPending() && !ending.load() &&
                                      ::GetTickCount64() - start < kCancelForMs;
       file = readFile.load()) {
    (void)::CancelIoEx(file, nullptr);  // fails when no read is under way yet
    ::Sleep(kRetryMs);
  }
}

BOOL WINAPI OnControlEvent(DWORD event) {
  handlersRunning.fetch_add(1);
  // After the run the events are taken and dropped: the tool is ending by itself anyway.
  const BOOL handled = ending.load() ? TRUE : static_cast<BOOL>(HandleControlEvent(event));
  handlersRunning.fetch_sub(1);
  return handled;
}

// Writes every byte to a standard stream; 0, or the error code.
int WriteAll(DWORD which, std::string_view bytes) {
  HANDLE stream = ::GetStdHandle(which);
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
    return ERROR_INVALID_HANDLE;
  }
  while (!bytes.empty()) {
    constexpr std::size_t kLargestWrite = 1U << 30U;
    DWORD written = 0;
    if (::WriteFile(stream, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kLargestWrite)),
                    &written, nullptr) == FALSE) {
      const DWORD code = ::GetLastError();
      return code != 0 ? static_cast<int>(code) : ERROR_WRITE_FAULT;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

int HandleControlEvent(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      // Wine delivers a typed Ctrl-C this way whatever the input mode: it is the key.
      controlC.store(true);
      system::WakeKeyWait();
      return TRUE;
    case CTRL_BREAK_EVENT:
      RaiseBreak();
      CancelBlockedRead();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once this returns.
      RestoreConsoleModes();
      return TRUE;
    default:
      return FALSE;
  }
}

bool TakeControlC() {
  return controlC.exchange(false);
}

void EndControlHandling() {
  ending.store(true);
  const ULONGLONG start = ::GetTickCount64();
  while (handlersRunning.load() > 0 && ::GetTickCount64() - start < kEndWaitMs) {
    ::Sleep(1);
  }
}

void BeginCancellableRead(void* file) {
  readFile.store(static_cast<HANDLE>(file));
}

void EndCancellableRead() {
  readFile.store(nullptr);
}

}  // namespace platform::windows

namespace platform::system {

namespace {

// The arguments as UTF-8, kept for the run.
std::vector<std::string> argumentText;
std::vector<const char*> argumentPointers;

}  // namespace

void PrepareProcess() {
  // No signal ends the tool for a closed reader here: such a write just fails.
  (void)::SetConsoleCtrlHandler(windows::OnControlEvent, TRUE);
}

// The wide command line, as the user typed it, whatever the code page; argv is the C
// run-time's narrow copy, which loses what the code page cannot hold.
CommandLine ReadCommandLine(int /*argc*/, char** /*argv*/) {
  const std::vector<std::wstring> wide = windows::SplitCommandLine(::GetCommandLineW());
  argumentText.resize(wide.size());
  std::transform(wide.begin(), wide.end(), argumentText.begin(), windows::Utf8FromWide);
  argumentPointers.resize(argumentText.size());
  std::transform(argumentText.begin(), argumentText.end(), argumentPointers.begin(),
                 [](const std::string& argument) { return argument.c_str(); });
  argumentPointers.push_back(nullptr);
  const int count = argumentText.empty() ? 0 : static_cast<int>(argumentText.size()) - 1;
  return {count, argumentPointers.data()};
}

// Exactly the bytes given: the fatal report carries its own CR LF.
int WriteStandardOutput(std::string_view bytes) {
  return windows::WriteAll(STD_OUTPUT_HANDLE, bytes);
}

// Lines of text, which end in CR LF on Windows.
int WriteStandardError(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 32);
  for (const char byte : bytes) {
    if (byte == '\n') {
      text += '\r';
    }
    text += byte;
  }
  return windows::WriteAll(STD_ERROR_HANDLE, text);
}

}  // namespace platform::system
