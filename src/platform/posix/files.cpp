// SPDX-License-Identifier: MIT
// Files on POSIX: opened read-only and without waiting for a device or a pipe; a terminal is
// no file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "platform/system.h"

namespace platform::system {

int OpenForReading(std::string_view name, FileHandle& handle) {
  handle = -1;
  // No name longer than the system's path limit can be opened; copying it onto the stack
  // terminates it without an allocation.
  std::array<char, PATH_MAX> path;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  if (name.size() >= path.size() || name.find('\0') != std::string_view::npos) {
    return ENAMETOOLONG;
  }
  *std::copy(name.begin(), name.end(), path.begin()) = '\0';
  // Read-only, since the tool never writes. Non-blocking so that a FIFO with no writer or a
  // device cannot hold up the open; blocking comes back on for the read itself.
  const int fd = ::open(path.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  struct stat info {};
  int refused = 0;
  if (::fstat(fd, &info) != 0) {
    refused = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refused = EISDIR;
  } else if (S_ISCHR(info.st_mode) && ::isatty(fd) == 1) {
    // A terminal (/dev/tty, /dev/stdin at a prompt) would give its keyboard, unechoed, as the
    // header until 512 bytes were typed.
    refused = EACCES;
  }
  if (refused != 0) {
    ::close(fd);
    return refused;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  handle = fd;
  return 0;
}

ReadResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  const ssize_t got = ::read(static_cast<int>(handle), buffer.data(), buffer.size());
  if (got < 0) {
    return {0, errno == EINTR ? 0 : errno, errno == EINTR};
  }
  return {static_cast<std::size_t>(got), 0, false};
}

int CloseFile(FileHandle handle) {
  // On EINTR the descriptor is released all the same; retrying could close another file.
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) {
    return errno;
  }
  return 0;
}

}  // namespace platform::system
