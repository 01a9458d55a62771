// SPDX-License-Identifier: MIT
// The terminal on POSIX: /dev/tty, the screen drawn on it, and key bytes read with a timeout
// and a wake-up. Its modes and the signals that must put them back are in signals.cpp.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/posix/internal.h"
#include "platform/system.h"
#include "platform/terminal_encoder.h"

namespace platform::posix {

void Drain(int fd) {
  std::array<char, 16> sink{};
  while (fd >= 0 && ::read(fd, sink.data(), sink.size()) > 0) {
  }
}

namespace {

// One read from a non-blocking descriptor. `empty` when there was nothing to read yet.
system::KeyWait ReadOne(int fd, unsigned char& byte, int& error, bool& empty) {
  empty = false;
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) {
    return system::KeyWait::kByte;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    empty = true;
    return system::KeyWait::kNothing;
  }
  if (got < 0 && errno == EINTR) {
    return system::KeyWait::kNothing;
  }
  // A terminal that hung up reads as the end of a file: for a key wait, an I/O error.
  error = got == 0 ? EIO : errno;
  return system::KeyWait::kGone;
}

}  // namespace

long BitsPerSecond(const termios& modes) {
  // The codes are no numbers on every system; above these a key's bytes come fast enough.
  static constexpr std::array<std::pair<speed_t, long>, 15> kSpeeds{{
      {B50, 50},
      {B75, 75},
      {B110, 110},
      {B134, 134},
      {B150, 150},
      {B200, 200},
      {B300, 300},
      {B600, 600},
      {B1200, 1200},
      {B1800, 1800},
      {B2400, 2400},
      {B4800, 4800},
      {B9600, 9600},
      {B19200, 19200},
      {B38400, 38400},
  }};
  // An input speed of 0 is the output speed.
  const speed_t input = ::cfgetispeed(&modes);
  const speed_t speed = input != B0 ? input : ::cfgetospeed(&modes);
  for (const auto& [code, bits] : kSpeeds) {
    if (code == speed) {
      return bits;
    }
  }
  return 0;
}

}  // namespace platform::posix

namespace platform::system {

namespace {

int tty = -1;  // writes
// The same terminal opened again, non-blocking, for the keys: only the key wait's poll waits.
int keys = -1;
// A pipe to itself that wakes a blocked key wait; signals.cpp writes to it.
int wakeReader = -1;

// What draws the screen: made when the terminal opens, and never destroyed, so that nothing
// of it runs at exit.
struct Drawing {
  TerminalEncoder encoder;
  std::string output;  // one statement's bytes, reused so drawing does not allocate each time
};
Drawing* drawing = nullptr;
bool shownOnce = false;
long lineSpeed = 0;  // read with the modes when the terminal opens
// Room for what a statement nearly always sends: a row of text and a few moves.
constexpr std::size_t kStatementBytes = 512;

}  // namespace

bool OpenTerminal(TerminalSize& size) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  termios modes{};
  const int reader = ::tcgetattr(fd, &modes) == 0
                         ? ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)
                         : -1;
  if (reader < 0) {
    ::close(fd);
    return false;
  }
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) == 0) {
    size = {window.ws_col, window.ws_row};
  }
  std::array<int, 2> wake{-1, -1};
  if (::pipe(wake.data()) == 0) {
    for (const int end : wake) {
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    wakeReader = wake[0];
  }
  tty = fd;
  keys = reader;
  lineSpeed = posix::BitsPerSecond(modes);
  if (drawing == nullptr) {
    drawing = new Drawing;  // NOLINT(cppcoreguidelines-owning-memory): never freed
  }
  posix::TakeTerminalSignals(fd, wake[1]);
  return true;
}

void ReleaseTerminal() {
  if (tty >= 0) {
    posix::PutModesBackForGood();
  }
}

long LineSpeed() {
  return lineSpeed;
}

// VT100 sequences, as every terminal emulator and the Linux console take them; one write a
// statement. Before the whole screen is drawn (at first, after a resume) it sets what an
// earlier program may have left that moves where text lands: the scroll region back to the
// whole screen (which homes the cursor), insert mode off, and origin mode off and no left and
// right margins (DEC modes 6 and 69). The draw then starts with a placement.
int ShowScreen(const Screen& screen, bool everything) {
  std::string& output = drawing->output;
  output.clear();
  if (everything || !shownOnce) {
    if (!shownOnce) {
      output.reserve(kStatementBytes);  // once, not growing in steps through the first ones
    }
    output = "\x1b[r\x1b[4l\x1b[?6;69l";
    shownOnce = true;
  }
  // A redraw after a stop fits the terminal as it is now, which may have been made smaller in
  // between: the model keeps its size, and what lies outside is not written, so nothing wraps.
  if (everything) {
    winsize window{};
    if (::ioctl(tty, TIOCGWINSZ, &window) == 0) {
      drawing->encoder.LimitTo(window.ws_col, window.ws_row);
    }
  }
  drawing->encoder.Append(output, screen, everything);
  return output.empty() ? 0 : posix::WriteAll(tty, output);
}

KeyWait ReadKeyByte(unsigned char& byte, int timeoutMs, int& error) {
  // In the foreground without having been continued (a shell's fg of a job that was not
  // stopped): the modes go on now, and the screen is drawn again.
  if (posix::PutModesOnInForeground()) {
    return KeyWait::kNothing;
  }
  return posix::ReadByte(keys, wakeReader, byte, timeoutMs, error);
}

void DiscardTypedKeys() {
  // In the background the typed keys are the shell's.
  if (posix::OwnsTerminal()) {
    ::tcflush(tty, TCIFLUSH);
  }
  posix::Drain(wakeReader);
}

}  // namespace platform::system

namespace platform::posix {

system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs, int& error) {
  // A read before the wait: in the background it is here that the system stops the tool
  // until it is continued, where a poll would wait on.
  bool empty = false;
  const system::KeyWait first = ReadOne(fd, byte, error, empty);
  if (!empty) {
    return first;
  }
  std::array<pollfd, 2> ready{{{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
  const int count = ::poll(ready.data(), ready.size(), timeoutMs);
  if (count < 0) {
    if (errno == EINTR) {
      return system::KeyWait::kNothing;
    }
    error = errno;
    return system::KeyWait::kGone;
  }
  if (ready[0].revents == 0) {
    Drain(wakeFd);
    return system::KeyWait::kNothing;
  }
  return ReadOne(fd, byte, error, empty);  // empty again: another reader took it
}

}  // namespace platform::posix
