// SPDX-License-Identifier: MIT
// Files and standard streams on Windows, on real files, devices and pipes: the codes of failed
// opens, NUL, names in any script, opens beside other programs' handles, pipes read to their
// end, failing reads, and the line ends on standard error.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/io_status.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/windows/text.h"
#include "platform/windows/win32.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Wine's ntdll exports wine_get_version and the one of Windows does not, so looking the name up
// tells them apart. Tests use the answer to add a case or to skip where the two systems differ.
bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of test runs going on at the same time apart.
    dir_ = fs::temp_directory_path() / ("bmphead-files-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir_);
    // Drops a status left by an earlier test, so that the first check here sees only this test's
    // own calls.
    TakeIoStatus();
  }
  void TearDown() override {
    // With an error code to fill, remove_all reports a failure there instead of throwing out of
    // the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Makes dir_\name (a wide name) holding `content`; returns its name as the tool has it.
  std::string Make(const std::wstring& name, const std::string& content) {
    const std::wstring path = (dir_ / name).wstring();
    // Share mode 0 shuts out every other open while this handle lives, so it has to be closed
    // before the name goes back to a test that opens it.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << windows::Utf8FromWide(path);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    return windows::Utf8FromWide(path);
  }

  // The whole of a file as ReadBlock gives it, with the I/O status after.
  std::string ReadWhole(const std::string& name, int& status) {
    BlockFile file;
    OpenFile(file, name);
    // A failed open returns here with its code, without a read or a close.
    status = TakeIoStatus();
    if (status != 0) {
      return {};
    }
    // One block is the limit: of a longer file only the first 512 bytes come back.
    std::array<std::uint8_t, 512> buffer{};
    const std::size_t got = ReadBlock(file, buffer);
    // Taken before CloseFile, so that the status is the read's and not the close's.
    status = TakeIoStatus();
    CloseFile(file);
    return {reinterpret_cast<const char*>(buffer.data()), got};
  }

  fs::path dir_;
};

TEST_F(WindowsFiles, FailedOpensLeaveTheSystemsCodeAndTheFileClosed) {
  const std::string folder = windows::Utf8FromWide(dir_.wstring());
  struct Case {
    std::string name;
    int code;
  };
  // A lone 0x80 is no valid UTF-8, so that name has no wide form. The length 3 keeps the zero byte
  // inside the name, where a plain literal would stop after "a". 40000 letters are more than the
  // 32767 units a Windows path can have.
  std::vector<Case> cases = {
      {folder + "\\missing.bmp", ERROR_FILE_NOT_FOUND},
      {folder + "\\no folder\\x.bmp", ERROR_PATH_NOT_FOUND},
      {folder, ERROR_ACCESS_DENIED},  // a folder
      {"a\x80.bmp", ERROR_INVALID_NAME},
      {std::string("a\0b", 3), ERROR_INVALID_NAME},
      {folder + "\\" + std::string(40000, 'n'), ERROR_FILENAME_EXCED_RANGE},
  };
  if (UnderWine()) {
    cases.push_back({"Z:\\dev\\zero", ERROR_ACCESS_DENIED});  // a device: only NUL opens
  }
  for (const Case& each : cases) {
    BlockFile file;
    OpenFile(file, each.name);
    EXPECT_EQ(TakeIoStatus(), each.code) << each.name.substr(0, 80);
    // -1 is INVALID_HANDLE_VALUE as an integer.
    EXPECT_EQ(file.handle, -1);
  }
}

TEST_F(WindowsFiles, NulReadsAsAnEmptyFile) {
  for (const char* name : {"NUL", "nul", "\\\\.\\NUL"}) {
    // Starts at -1, so that the 0 expected below has to come from ReadWhole.
    int status = -1;
    EXPECT_EQ(ReadWhole(name, status), "") << name;
    EXPECT_EQ(status, 0) << name;
  }
}

TEST_F(WindowsFiles, NamesInAnyScriptOpenByTheirWideForm) {
  // The last name begins with a surrogate pair: two wide units, but one character of four bytes in
  // UTF-8.
  for (const std::wstring name : {L"\x041A\x0430\x0440\x0442\x0438\x043D\x043A\x0430.bmp",
                                  L"\x753B\x50CF.bmp", L"\xD83D\xDE00 and spaces.bmp"}) {
    const std::string path = Make(name, "BM\x36\x04");
    int status = -1;
    EXPECT_EQ(ReadWhole(path, status), "BM\x36\x04") << path;
    EXPECT_EQ(status, 0);
  }
}

TEST_F(WindowsFiles, AFileOpenInAnotherProgramStillOpens) {
  const std::string path = Make(L"busy.bmp", "BM");
  std::wstring wide;
  ASSERT_TRUE(windows::WideFromUtf8(path, wide));
  // An editor that has it open to write, and to rename or delete it when saving.
  HANDLE other = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  int status = -1;
  // Windows checks sharing both ways: this open must also allow the write and delete access the
  // other handle already holds, or it ends in a sharing violation.
  EXPECT_EQ(ReadWhole(path, status), "BM");
  EXPECT_EQ(status, 0);
  ::CloseHandle(other);
}

TEST_F(WindowsFiles, AReadOnlyFileOpensAndReadsAtMostTheBlock) {
  const std::string path = Make(L"ro.bmp", std::string(2000, 'x'));
  std::wstring wide;
  ASSERT_TRUE(windows::WideFromUtf8(path, wide));
  // An open that asked for write access would be refused on a read-only file, so this holds
  // OpenFile to reading.
  ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY), FALSE);
  int status = -1;
  EXPECT_EQ(ReadWhole(path, status).size(), 512U);
  EXPECT_EQ(status, 0);
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFiles, APipeIsReadInPiecesToTheWritersEnd) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(::CreatePipe(&reader, &writer, nullptr, 0), FALSE);
  std::thread sender([writer] {
    DWORD written = 0;
    ::WriteFile(writer, "BM", 2, &written, nullptr);
    // The pause lets a first read return with 2 bytes only; ReadBlock has to go on for the other 3
    // to reach the 5 expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::WriteFile(writer, "xyz", 3, &written, nullptr);
    ::CloseHandle(writer);  // the end of the file: ERROR_BROKEN_PIPE for the reader
  });
  BlockFile file{reinterpret_cast<std::intptr_t>(reader)};
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 5U);
  // The broken pipe counts as the end of the file, not as an error.
  EXPECT_EQ(TakeIoStatus(), 0);
  sender.join();
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(WindowsFiles, AFailingReadLeavesItsCode) {
  if (!UnderWine()) {
    GTEST_SKIP() << "Z:\\proc\\self\\mem is wine's view of Linux";
  }
  int status = -1;
  // Offsets in this file are addresses of the process, and normally nothing is mapped at 0, where
  // the read starts.
  EXPECT_EQ(ReadWhole("Z:\\proc\\self\\mem", status), "");
  EXPECT_EQ(status, ERROR_NOT_READY);  // 21
}

TEST_F(WindowsFiles, ARegionLockedByAnotherProgramFailsTheRead) {
  if (UnderWine()) {
    GTEST_SKIP() << "wine does not make reads honour byte-range locks";
  }
  const std::string path = Make(L"locked.bmp", "BM\x36\x04");
  std::wstring wide;
  ASSERT_TRUE(windows::WideFromUtf8(path, wide));
  HANDLE other =
      ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The zeroed OVERLAPPED puts the lock at offset 0, and its length of 4 covers the whole file.
  // The lock belongs to the handle, so a read through another handle fails even within this
  // process.
  OVERLAPPED region{};
  ASSERT_NE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 4, 0, &region), FALSE);
  int status = -1;
  EXPECT_EQ(ReadWhole(path, status), "");
  EXPECT_EQ(status, ERROR_LOCK_VIOLATION);  // 33
  ::CloseHandle(other);
}

// What a standard stream receives, through a pipe put in its place.
std::string Written(DWORD which, int (*write)(std::string_view), std::string_view bytes) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  // The bytes are written before anything reads them, on the same thread, so they must fit the
  // pipe's buffer of 65536 or the write would block for good.
  if (::CreatePipe(&reader, &writer, nullptr, 1 << 16) == FALSE) {
    return "(no pipe)";
  }
  HANDLE saved = ::GetStdHandle(which);
  ::SetStdHandle(which, writer);
  const int error = write(bytes);
  ::SetStdHandle(which, saved);
  ::CloseHandle(writer);
  // An error code goes in front of the text, so that the caller's comparison fails and shows it.
  std::string got = error == 0 ? "" : "(error " + std::to_string(error) + ")";
  std::array<char, 256> chunk{};
  DWORD count = 0;
  // The loop ends because the writer is closed by now: once the pipe is empty, ReadFile fails
  // instead of waiting.
  while (::ReadFile(reader, chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr) !=
             FALSE &&
         count > 0) {
    got.append(chunk.data(), count);
  }
  ::CloseHandle(reader);
  return got;
}

TEST(WindowsStreams, StandardErrorGetsLinesWithCrLfAndOutputTheExactBytes) {
  // Each of the three line feeds gains a carriage return, the leading one too: 14 bytes become 17.
  EXPECT_EQ(Written(STD_ERROR_HANDLE, system::WriteStandardError, "\n   title\nrow\n"),
            "\r\n   title\r\nrow\r\n");
  // This text already has its CR LF; a conversion here would show as a second carriage return.
  EXPECT_EQ(Written(STD_OUTPUT_HANDLE, system::WriteStandardOutput,
                    "Runtime error 021 at 0001:0070.\r\n"),
            "Runtime error 021 at 0001:0070.\r\n");
}

}  // namespace
}  // namespace platform
