// SPDX-License-Identifier: MIT
// File access, the I/O status and the one write loop on this system: real files, pipes and
// failures, no mocks.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/internal.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bmphead-runtime-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    TakeIoStatus();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Make(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(FileAccess, OpenFailuresLeaveTheirCodeAndTheFileClosed) {
  // A terminal of its own, so that no test waits for its keyboard if it opened.
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::pair<std::string, int> cases[] = {
      {(dir_ / "missing.bmp").string(), ENOENT},
      {dir_.string(), EISDIR},
      {std::string(5000, 'a'), ENAMETOOLONG},
      {::ptsname(terminal), EACCES},
  };
  for (const auto& [name, code] : cases) {
    BlockFile file;
    OpenFile(file, name);
    EXPECT_EQ(TakeIoStatus(), code) << name.substr(0, 60);
    EXPECT_EQ(TakeIoStatus(), 0) << "taking the status resets it";
    EXPECT_EQ(file.handle, -1);
  }
  ::close(terminal);
}

TEST_F(FileAccess, ReadOnlyFileIsOpenedAndReadWhole) {
  const std::string path = Make("ro.bmp", "BM\x01\x02");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  BlockFile file;
  OpenFile(file, path);
  ASSERT_EQ(TakeIoStatus(), 0);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 4U);
  EXPECT_EQ(buffer[0], 'B');
  EXPECT_EQ(buffer[3], 2);
  EXPECT_EQ(buffer[4], 0) << "the tail keeps its zeros";
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileAccess, FilePastFourGibibytesOpensAndItsHeaderReads) {
  // Sparse, so it costs no disk: its size needs more than 32 bits, which a build without 64-bit
  // file offsets cannot open ("Value too large for defined data type").
  const std::string path = Make("huge.bmp", "BM\x36\x0C");
  fs::resize_file(path, std::uintmax_t{5} << 30U);
  ASSERT_EQ(fs::file_size(path), std::uintmax_t{5} << 30U);
  BlockFile file;
  OpenFile(file, path);
  ASSERT_EQ(TakeIoStatus(), 0);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 512U);
  EXPECT_EQ(buffer[2], 0x36);
  EXPECT_EQ(buffer[3], 0x0C);
  EXPECT_EQ(buffer[4], 0) << "the hole reads as zeros";
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileAccess, ReadStopsAtTheBlockSize) {
  const std::string path = Make("big.bmp", std::string(2000, 'x'));
  BlockFile file;
  OpenFile(file, path);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 512U);
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
}

TEST_F(FileAccess, PipeWithNoWriterNeitherBlocksTheOpenNorTheRead) {
  const std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  BlockFile file;
  OpenFile(file, path);
  ASSERT_EQ(TakeIoStatus(), 0);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 0U);
  CloseFile(file);
  EXPECT_EQ(TakeIoStatus(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(FileAccess, ShortReadsFromAPipeAreContinued) {
  const std::string path = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  BlockFile file;
  OpenFile(file, path);
  ASSERT_EQ(TakeIoStatus(), 0);
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Two pieces with a pause between them: one read() cannot see both.
    ssize_t ok = ::write(writer, "BM", 2);
    ::usleep(100000);
    ok += ::write(writer, "xyz", 3);
    ::_exit(ok == 5 ? 0 : 1);
  }
  ::close(writer);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 5U);
  EXPECT_EQ(TakeIoStatus(), 0);
  // Each piece after the one before it, and the tail still zero.
  std::array<std::uint8_t, 512> expected{'B', 'M', 'x', 'y', 'z'};
  EXPECT_EQ(buffer, expected);
  CloseFile(file);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST_F(FileAccess, FailingReadLeavesItsCode) {
  BlockFile file;
  OpenFile(file, "/proc/self/mem");  // offset 0 is never mapped: the read fails with EIO
  ASSERT_EQ(TakeIoStatus(), 0);
  std::array<std::uint8_t, 512> buffer{};
  EXPECT_EQ(ReadBlock(file, buffer), 0U);
  EXPECT_EQ(TakeIoStatus(), EIO);
  CloseFile(file);
}

// The terminal's writes and the standard streams' go through one loop: a write the system cuts
// short is continued, so that every byte arrives, in order. The cut here is a signal while the
// pipe is full, which ends the waiting write with what it wrote so far.
TEST(WriteAll, AShortWriteIsContinuedToTheLastByte) {
  std::array<int, 2> ends{-1, -1};
  ASSERT_EQ(::pipe(ends.data()), 0);
  const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::string bytes(4 * static_cast<std::size_t>(capacity), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7 % 251);  // no two pieces alike
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the write returns, short
    ::sigaction(SIGUSR1, &action, nullptr);
    ::_exit(posix::WriteAll(ends[1], bytes) == 0 ? 0 : 1);
  }
  ::close(ends[1]);
  // Full: the child's write has given the pipe all it takes and waits for room.
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::ioctl(ends[0], FIONREAD, &queued) == 0 && queued < capacity &&
         std::chrono::steady_clock::now() < deadline) {
    ::usleep(1000);
  }
  EXPECT_EQ(queued, capacity);
  ::kill(child, SIGUSR1);
  std::string received;
  std::array<char, 4096> piece{};
  ssize_t got = 0;
  while ((got = ::read(ends[0], piece.data(), piece.size())) > 0) {
    received.append(piece.data(), static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "WriteAll failed";
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes) << "the bytes arrived otherwise than written";
}

}  // namespace
}  // namespace platform
