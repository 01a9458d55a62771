// SPDX-License-Identifier: MIT
// A test helper for the Windows terminal tests, run under wine in the test's pane:
//
//   console_helper hold SECONDS
//       Asks for the desktop, marks C:\bmphead-desktop, and stays for SECONDS: the one wine
//       desktop of a test run, so that no test's first key starts one inside its pane.
//   console_helper keys FOLDER ATTRIBUTE TOOL [ARGUMENT...]
//   console_helper keys FOLDER ATTRIBUTE --line TOOL COMMANDLINE
//       Gives the cell under the cursor the colours ATTRIBUTE (hexadecimal; 0 leaves them), runs
//       TOOL in this console and writes key records into the console input, which tmux cannot
//       send (a modifier alone, Ctrl-C as a record); with --line, TOOL gets COMMANDLINE as it
//       is, which it splits itself. Each file FOLDER\keys-N (N = 1, 2, ...) that appears holds
//       records, one a line: "DOWN VIRTUALKEY CHARACTER STATE" in hexadecimal; once written
//       they are renamed keys-N.sent. When the tool ends, FOLDER\modes gets the console's input
//       mode before the tool and after it, FOLDER\attributes the distinct colours of the
//       window's cells, FOLDER\left the characters of the key-down records the tool left in the
//       console input (hexadecimal), and the status is the tool's. After 60 s the tool is
//       ended, and the status is 124.
//   console_helper start FOLDER FLAGS TOOL [ARGUMENT...]
//       Starts TOOL with the creation flags FLAGS (hexadecimal: CREATE_NO_WINDOW is 8000000),
//       its standard output and error in FOLDER\stdout and FOLDER\stderr, and its input NUL.
//   console_helper pty FOLDER TOOL [ARGUMENT...]
//       Starts TOOL in a pseudo console of 80 by 25 (ConPTY), its output in FOLDER\output; if
//       it still runs after 3 s, FOLDER\waited is made and "x" typed into the console.
//   console_helper pipe FOLDER PIPE FILE TOOL [ARGUMENT...]
//       A named pipe server, as the usual pattern has it: makes the pipe PIPE, starts TOOL with
//       PIPE as its last argument (its output as with start), writes the bytes of FILE into
//       the pipe, flushes it and disconnects.
//   With start, pty and pipe the status is the tool's; after 15 s the tool is ended, and the
//   status is 124.
#define NTDDI_VERSION 0x0A000006  // for the pseudo console's declarations
#include <windows.h>

#include <shellapi.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLifetimeMs = 60000;
constexpr DWORD kToolLifetimeMs = 15000;
constexpr DWORD kPollMs = 20;

// One argument quoted for the C run-time's rules: as CreateProcess takes a command line.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += unit;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

bool SendKeys(HANDLE input, const std::wstring& path) {
  FILE* file = _wfopen(path.c_str(), L"r");
  if (file == nullptr) {
    return false;  // still being written
  }
  std::vector<INPUT_RECORD> records;
  unsigned down = 0;
  unsigned key = 0;
  unsigned character = 0;
  unsigned long state = 0;
  while (std::fscanf(file, "%x %x %x %lx", &down, &key, &character, &state) == 4) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down != 0 ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(key);
    record.Event.KeyEvent.wVirtualScanCode =
        static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(character);
    record.Event.KeyEvent.dwControlKeyState = state;
    records.push_back(record);
  }
  std::fclose(file);
  DWORD written = 0;
  WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written);
  return MoveFileW(path.c_str(), (path + L".sent").c_str()) != FALSE;
}

// The colours of the window's cells, each once, in hexadecimal.
std::string WindowAttributes(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  std::set<WORD> seen;
  const auto width = static_cast<DWORD>(info.srWindow.Right - info.srWindow.Left + 1);
  std::vector<WORD> row(width);
  for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
    DWORD read = 0;
    ReadConsoleOutputAttribute(output, row.data(), width, {info.srWindow.Left, y}, &read);
    seen.insert(row.begin(), row.begin() + read);
  }
  std::string text;
  for (const WORD attribute : seen) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "%x ", attribute);
    text += hex.data();
  }
  return text;
}

// The characters of the key-down records still in the console input, which it takes out.
std::string KeysLeft(HANDLE input) {
  DWORD pending = 0;
  GetNumberOfConsoleInputEvents(input, &pending);
  std::vector<INPUT_RECORD> records(pending);
  DWORD read = 0;
  if (pending > 0) {
    ReadConsoleInputW(input, records.data(), pending, &read);
  }
  std::string text;
  for (DWORD at = 0; at < read; ++at) {
    const INPUT_RECORD& record = records[at];
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE) {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "%x ",
                    static_cast<unsigned>(record.Event.KeyEvent.uChar.UnicodeChar));
      text += hex.data();
    }
  }
  return text;
}

int Keys(int count, wchar_t** arguments) {
  const std::wstring folder = arguments[2];
  const auto attribute = static_cast<WORD>(std::wcstoul(arguments[3], nullptr, 16));
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (attribute != 0) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output, &info);
    DWORD done = 0;
    FillConsoleOutputAttribute(output, attribute, 1, info.dwCursorPosition, &done);
  }
  // --line PROGRAM LINE: the command line exactly as a shell would pass it, which the tool
  // splits itself.
  const bool asTyped = count == 7 && std::wcscmp(arguments[4], L"--line") == 0;
  const wchar_t* program = asTyped ? arguments[5] : nullptr;
  std::wstring line = asTyped ? arguments[6] : L"";
  for (int at = 4; !asTyped && at < count; ++at) {
    line += (line.empty() ? L"" : L" ") + Quoted(arguments[at]);
  }
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD before = 0;
  GetConsoleMode(input, &before);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION tool{};
  if (CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &tool) == FALSE) {
    return 125;
  }
  int next = 1;
  DWORD waited = 0;
  while (WaitForSingleObject(tool.hProcess, kPollMs) == WAIT_TIMEOUT) {
    waited += kPollMs;
    if (waited > kLifetimeMs) {
      TerminateProcess(tool.hProcess, 124);
      WaitForSingleObject(tool.hProcess, INFINITE);
      return 124;
    }
    if (SendKeys(input, folder + L"\\keys-" + std::to_wstring(next))) {
      ++next;
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(tool.hProcess, &status);
  DWORD after = 0;
  GetConsoleMode(input, &after);
  if (FILE* modes = _wfopen((folder + L"\\modes").c_str(), L"w")) {
    std::fprintf(modes, "%lx %lx\n", before, after);
    std::fclose(modes);
  }
  if (FILE* colours = _wfopen((folder + L"\\attributes").c_str(), L"w")) {
    std::fprintf(colours, "%s\n", WindowAttributes(output).c_str());
    std::fclose(colours);
  }
  if (FILE* left = _wfopen((folder + L"\\left").c_str(), L"w")) {
    std::fprintf(left, "%s\n", KeysLeft(input).c_str());
    std::fclose(left);
  }
  return static_cast<int>(status);
}

// The command line of TOOL [ARGUMENT...] from arguments[first] on.
std::wstring CommandLine(int count, wchar_t** arguments, int first) {
  std::wstring line;
  for (int at = first; at < count; ++at) {
    line += (line.empty() ? L"" : L" ") + Quoted(arguments[at]);
  }
  return line;
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                     0, nullptr);
}

HANDLE Job() {
  static HANDLE const job = CreateJobObjectW(nullptr, nullptr);
  return job;
}

// Starts the tool with its output in FOLDER\stdout and FOLDER\stderr; false if it did not start.
bool StartWithFiles(const std::wstring& folder, DWORD flags, std::wstring line,
                    PROCESS_INFORMATION& tool) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = Inheritable(folder + L"\\stdout", GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = Inheritable(folder + L"\\stderr", GENERIC_WRITE, CREATE_ALWAYS);
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      flags | CREATE_SUSPENDED, nullptr, nullptr, &startup, &tool);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    CloseHandle(handle);
  }
  if (started == FALSE) {
    return false;
  }
  // In a job, so that a run that does not end is ended with what it started (cmd's tool).
  AssignProcessToJobObject(Job(), tool.hProcess);
  ResumeThread(tool.hThread);
  return true;
}

// The tool's status once it ends, or 124 when it has not ended in time and was ended here.
int StatusOf(const PROCESS_INFORMATION& tool, DWORD waitMs = kToolLifetimeMs) {
  if (WaitForSingleObject(tool.hProcess, waitMs) == WAIT_TIMEOUT) {
    TerminateJobObject(Job(), 124);
    TerminateProcess(tool.hProcess, 124);
    WaitForSingleObject(tool.hProcess, INFINITE);
    return 124;
  }
  DWORD status = 0;
  GetExitCodeProcess(tool.hProcess, &status);
  return static_cast<int>(status);
}

int Start(int count, wchar_t** arguments) {
  const auto flags = static_cast<DWORD>(std::wcstoul(arguments[3], nullptr, 16));
  PROCESS_INFORMATION tool{};
  if (!StartWithFiles(arguments[2], flags, CommandLine(count, arguments, 4), tool)) {
    return 125;
  }
  return StatusOf(tool);
}

// Copies what the pseudo console draws into FOLDER\output, so that it never waits for a reader.
DWORD WINAPI CopyOutput(void* pipes) {
  const auto* ends = static_cast<const HANDLE*>(pipes);
  std::array<char, 4096> buffer{};
  DWORD got = 0;
  while (ReadFile(ends[0], buffer.data(), buffer.size(), &got, nullptr) != FALSE && got > 0) {
    DWORD written = 0;
    WriteFile(ends[1], buffer.data(), got, &written, nullptr);
  }
  return 0;
}

int Pty(int count, wchar_t** arguments) {
  const std::wstring folder = arguments[2];
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
  HPCON console = nullptr;
  if (CreatePipe(&inputRead, &inputWrite, nullptr, 0) == FALSE ||
      CreatePipe(&outputRead, &outputWrite, nullptr, 0) == FALSE ||
      CreatePseudoConsole({80, 25}, inputRead, outputWrite, 0, &console) != S_OK) {
    return 126;
  }
  static std::array<HANDLE, 2> copy{};
  copy = {outputRead, CreateFileW((folder + L"\\output").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS, 0, nullptr)};
  CreateThread(nullptr, 0, CopyOutput, copy.data(), 0, nullptr);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                            sizeof(console), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = attributes;
  std::wstring line = CommandLine(count, arguments, 3);
  PROCESS_INFORMATION tool{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, nullptr, &startup.StartupInfo, &tool) == FALSE) {
    return 125;
  }
  if (WaitForSingleObject(tool.hProcess, 3000) == WAIT_TIMEOUT) {
    if (FILE* waited = _wfopen((folder + L"\\waited").c_str(), L"w")) {
      std::fclose(waited);
    }
    DWORD written = 0;
    WriteFile(inputWrite, "x", 1, &written, nullptr);
  }
  return StatusOf(tool);
}

int Pipe(int count, wchar_t** arguments) {
  const std::wstring folder = arguments[2];
  const wchar_t* name = arguments[3];
  FILE* file = _wfopen(arguments[4], L"rb");
  if (file == nullptr) {
    return 126;
  }
  std::vector<char> bytes(1 << 16);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) {
    return 126;
  }
  PROCESS_INFORMATION tool{};
  if (!StartWithFiles(folder, 0, CommandLine(count, arguments, 5) + L" " + Quoted(name), tool)) {
    return 125;
  }
  if (ConnectNamedPipe(server, nullptr) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED) {
    DWORD written = 0;
    WriteFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(server);  // returns once the tool has read every byte
    DisconnectNamedPipe(server);
  }
  const int status = StatusOf(tool);
  CloseHandle(server);
  return status;
}

int Hold(const wchar_t* seconds) {
  GetDesktopWindow();
  if (FILE* mark = _wfopen(L"C:\\bmphead-desktop", L"w")) {
    std::fclose(mark);
  }
  Sleep(static_cast<DWORD>(std::wcstoul(seconds, nullptr, 10)) * 1000);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count == 3 && std::wcscmp(arguments[1], L"hold") == 0) {
    return Hold(arguments[2]);
  }
  if (arguments != nullptr && count >= 5 && std::wcscmp(arguments[1], L"keys") == 0) {
    return Keys(count, arguments);
  }
  if (arguments != nullptr && count >= 5 && std::wcscmp(arguments[1], L"start") == 0) {
    return Start(count, arguments);
  }
  if (arguments != nullptr && count >= 4 && std::wcscmp(arguments[1], L"pty") == 0) {
    return Pty(count, arguments);
  }
  if (arguments != nullptr && count >= 6 && std::wcscmp(arguments[1], L"pipe") == 0) {
    return Pipe(count, arguments);
  }
  std::fputs(
      "usage: console_helper hold SECONDS | keys FOLDER ATTRIBUTE TOOL [ARGUMENT...] |\n"
      "       start FOLDER FLAGS TOOL [ARGUMENT...] | pty FOLDER TOOL [ARGUMENT...] |\n"
      "       pipe FOLDER PIPE FILE TOOL [ARGUMENT...]\n",
      stderr);
  return 2;
}
