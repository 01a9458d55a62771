// SPDX-License-Identifier: MIT
// The process on POSIX: the command line, the standard streams and the break key's signal.
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/internal.h"
#include "platform/system.h"

namespace platform {

namespace {

void OnInterrupt(int /*signal*/) {
  const int saved = errno;
  RaiseBreak();
  errno = saved;
}

}  // namespace

namespace posix {

bool SetActionUnlessIgnored(int signal, const struct sigaction& action) {
  struct sigaction now {};
  if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) {
    return false;
  }
  return ::sigaction(signal, &action, nullptr) == 0;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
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

void PrepareProcess() {
  (void)::signal(SIGPIPE, SIG_IGN);  // cannot fail for SIGPIPE
  // A break before the terminal's modes change is a break too, not a death in them.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read must see the break
  (void)posix::SetActionUnlessIgnored(SIGINT, action);
}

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
