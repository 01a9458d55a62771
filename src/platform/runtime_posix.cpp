// Run-time services on POSIX: the command line, block reads, the I/O status and its report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {

namespace {

int argumentCount = 0;
char** arguments = nullptr;
int ioStatus = 0;

void Fail(int code) {
  if (ioStatus == 0) {
    ioStatus = code;
  }
}

}  // namespace

namespace posix {

void SetCommandLine(int argc, char** argv) {
  argumentCount = argc > 0 ? argc - 1 : 0;
  arguments = argv;
}

bool IoStatusPending() {
  return ioStatus != 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace posix

int ArgumentCount() {
  return argumentCount;
}

std::string_view Argument(int index) {
  if (index < 1 || index > argumentCount) {
    return {};
  }
  return arguments[index];
}

void OpenFile(BlockFile& file, std::string_view name) {
  file.handle = -1;
  // No name longer than the system's path limit can be opened; copying it onto the stack
  // terminates it without an allocation.
  std::array<char, PATH_MAX> path;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  if (name.size() >= path.size() || name.find('\0') != std::string_view::npos) {
    Fail(ENAMETOOLONG);
    return;
  }
  *std::copy(name.begin(), name.end(), path.begin()) = '\0';
  // Read-only, since the tool never writes. Non-blocking so that a FIFO with no writer or a
  // device cannot hold up the open; blocking comes back on for the read itself.
  const int fd = ::open(path.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    Fail(code);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int code = errno;
    ::close(fd);
    Fail(code);
    return;
  }
  file.handle = fd;
}

std::size_t ReadBlock(BlockFile& file, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  // A pipe or a slow device may deliver the block in pieces: keep reading to the end of file.
  while (filled < buffer.size()) {
    const ssize_t got =
        ::read(static_cast<int>(file.handle), buffer.data() + filled, buffer.size() - filled);
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        if (posix::breakPending != 0) {
          posix::EndWithBreak();
        }
        continue;
      }
      Fail(errno);
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  return filled;
}

void CloseFile(BlockFile& file) {
  if (file.handle < 0) {
    return;
  }
  // On EINTR the descriptor is released all the same; retrying could close another file.
  if (::close(static_cast<int>(file.handle)) != 0 && errno != EINTR) {
    Fail(errno);
  }
  file.handle = -1;
}

int TakeIoStatus() {
  const int status = ioStatus;
  ioStatus = 0;
  return status;
}

std::string FatalIoReport(int code, CheckSite site) {
  std::array<char, 64> line{};
  const int size =
      std::snprintf(line.data(), line.size(), "Runtime error %03u at %04X:%04X.\r\n",
                    static_cast<unsigned>(code) & 0xFFU, static_cast<unsigned>(site.segment),
                    static_cast<unsigned>(site.offset));
  return {line.data(), static_cast<std::size_t>(size)};
}

void CheckIo(CheckSite site) {
  if (ioStatus == 0) {
    return;
  }
  const std::string report = FatalIoReport(ioStatus, site);
  posix::WriteAll(STDOUT_FILENO, report.data(), report.size());
  throw posix::ProgramEnd{ioStatus & 0xFF};
}

}  // namespace platform
