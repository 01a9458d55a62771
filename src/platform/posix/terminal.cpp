// The terminal on POSIX: /dev/tty, its modes, key bytes read with a timeout and a wake-up, and
// the signals after which the modes must be put back.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/posix/key_input.h"
#include "platform/posix/write_all.h"
#include "platform/terminal_encoder.h"
#include "platform/system.h"

namespace platform::posix {

namespace {

// Empties a non-blocking descriptor; nothing when there is none.
void Drain(int fd) {
  std::array<char, 16> sink{};
  while (fd >= 0 && ::read(fd, sink.data(), sink.size()) > 0) {
  }
}

}  // namespace

}  // namespace platform::posix

namespace platform::system {

namespace {

// What the signal handlers touch: sig_atomic_t flags and descriptors, and two mode sets that
// are written once, before any handler is installed, and only read after.
volatile std::sig_atomic_t tty = -1;
termios savedModes{};
termios runModes{};
volatile std::sig_atomic_t modesApplied = 0;
// Set while the run wants its modes: a resume re-applies them only then.
volatile std::sig_atomic_t modesWanted = 0;
volatile std::sig_atomic_t resumed = 0;
// A pipe to itself that wakes a blocked key wait.
volatile std::sig_atomic_t wakeReader = -1;
volatile std::sig_atomic_t wakeWriter = -1;

TerminalEncoder encoder;
std::string output;  // one statement's bytes, reused so drawing does not allocate each time

// The flag changes only after the modes are back, and before the run's modes go on, so a
// signal between the two steps restores once more rather than not at all.
void RestoreModes() {
  if (modesApplied != 0) {
    ::tcsetattr(tty, TCSANOW, &savedModes);
    modesApplied = 0;
  }
}

void ApplyModes() {
  if (modesWanted != 0) {
    modesApplied = 1;
    if (::tcsetattr(tty, TCSANOW, &runModes) != 0) {
      modesApplied = 0;
    }
  }
}

void OnTerminatingSignal(int signal) {
  RestoreModes();
  // Neither can fail for a signal that was just delivered, and a handler has no way to report.
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);  // delivered on return, with the default action: the usual death
}

void OnStop(int /*signal*/);

// A signal the tool was started with ignored (nohup, a background job) stays ignored.
void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
    return;
  }
  action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key wait must see the signal
  ::sigaction(signal, &action, nullptr);
}

void OnStop(int /*signal*/) {
  const int saved = errno;
  RestoreModes();
  (void)::signal(SIGTSTP, SIG_DFL);
  // Stops right here until continued. Where no shell can continue the tool (an orphaned
  // process group) the system discards the stop instead; either way the run goes on below.
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  (void)::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)::raise(SIGTSTP);
  // cppcheck-suppress unreachableCode ; raise returns once the tool is continued
  InstallHandler(SIGTSTP, OnStop);
  ApplyModes();
  resumed = 1;
  errno = saved;
}

// Also after a stop from outside (SIGSTOP), when the shell may have changed the modes and
// written over the screen.
void OnContinue(int /*signal*/) {
  const int saved = errno;
  ApplyModes();
  resumed = 1;
  errno = saved;
}

void DrainWakePipe() {
  posix::Drain(wakeReader);
}

}  // namespace

bool OpenTerminal(TerminalSize& size) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  if (::tcgetattr(fd, &savedModes) != 0) {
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
    wakeWriter = wake[1];
  }
  // Keys arrive one at a time and unechoed; signals stay on, so the interrupt key is SIGINT.
  runModes = savedModes;
  runModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  runModes.c_cc[VMIN] = 1;
  runModes.c_cc[VTIME] = 0;
  tty = fd;
  modesWanted = 1;
  InstallHandler(SIGTERM, OnTerminatingSignal);
  InstallHandler(SIGHUP, OnTerminatingSignal);
  InstallHandler(SIGQUIT, OnTerminatingSignal);
  InstallHandler(SIGTSTP, OnStop);
  InstallHandler(SIGCONT, OnContinue);
  ApplyModes();
  return true;
}

void ReleaseTerminal() {
  modesWanted = 0;
  RestoreModes();
}

// VT100 sequences, as every terminal emulator and the Linux console take them; one write a
// statement.
int ShowScreen(const Screen& screen, bool everything) {
  output.clear();
  encoder.Append(output, screen, everything);
  return output.empty() ? 0 : posix::WriteAll(tty, output);
}

KeyWait ReadKeyByte(unsigned char& byte, int timeoutMs) {
  return posix::ReadByte(tty, wakeReader, byte, timeoutMs);
}

void WakeKeyWait() {
  const char wake = 0;
  if (wakeWriter >= 0 && ::write(wakeWriter, &wake, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

void DiscardTypedKeys() {
  if (tty >= 0) {
    ::tcflush(tty, TCIFLUSH);
  }
  DrainWakePipe();
}

bool TakeResumed() {
  const bool was = resumed != 0;
  resumed = 0;
  return was;
}

}  // namespace platform::system

namespace platform::posix {

system::KeyWait ReadByte(int fd, int wakeFd, unsigned char& byte, int timeoutMs) {
  std::array<pollfd, 2> ready{{{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}};
  const int count = ::poll(ready.data(), ready.size(), timeoutMs);
  if (count < 0) {
    return errno == EINTR ? system::KeyWait::kNothing : system::KeyWait::kGone;
  }
  if (ready[0].revents == 0) {
    Drain(wakeFd);
    return system::KeyWait::kNothing;
  }
  const ssize_t got = ::read(fd, &byte, 1);
  if (got == 1) {
    return system::KeyWait::kByte;
  }
  return got < 0 && errno == EINTR ? system::KeyWait::kNothing : system::KeyWait::kGone;
}

}  // namespace platform::posix
