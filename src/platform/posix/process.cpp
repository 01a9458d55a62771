// SPDX-License-Identifier: MIT
// The process on POSIX: the command line and the standard streams.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/internal.h"
#include "platform/system.h"

namespace platform {

namespace posix {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // The terminal is read and written through one non-blocking descriptor: a full output
      // queue (a slow line, output held with Ctrl-S) is waited out here.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
          return errno;
        }
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace posix

namespace system {

CommandLine ReadCommandLine(int argc, char** argv) {
  return {argc > 0 ? argc - 1 : 0, argv};
}

int WriteStandardOutput(std::string_view bytes) {
  return posix::WriteAll(STDOUT_FILENO, bytes);
}

int WriteStandardError(std::string_view bytes) {
  return posix::WriteAll(STDERR_FILENO, bytes);
}

}  // namespace system

}  // namespace platform
