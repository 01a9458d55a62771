// The console on a POSIX terminal: the screen model drawn on /dev/tty, keys read from it,
// signals handled so the terminal is always left in the modes it was found in.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/key_sequence.h"
#include "platform/platform.h"
#include "platform/posix.h"

namespace platform {

namespace posix {
volatile std::sig_atomic_t breakPending = 0;
}  // namespace posix

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;
// How long the rest of a key's byte sequence may take to arrive.
constexpr int kKeySequenceWaitMs = 50;

struct Console {
  Console(int width, int height) : screen(width, height) {}
  Screen screen;
  int tty = -1;        // -1: no terminal, the screen is only a model
  bool lost = false;   // the terminal stopped taking output
  std::string output;  // one statement's bytes, reused so drawing does not allocate each time
  int shownColumn = 0;
  int shownRow = 0;
};

Console* console = nullptr;

// The console lives until the process ends: it is never destroyed, so that nothing runs at
// exit. A new one (in tests) replaces the old in place.
Console* MakeConsole(int width, int height) {
  alignas(Console) static std::array<std::byte, sizeof(Console)> storage;
  if (console != nullptr) {
    console->~Console();
  }
  // Placement into static storage: nothing owns it, and nothing is to free it.
  return new (storage.data()) Console(width, height);  // NOLINT(cppcoreguidelines-owning-memory)
}

// What the signal handlers touch: sig_atomic_t flags and descriptors, and two mode sets that
// are written once, before any handler is installed, and only read after.
volatile std::sig_atomic_t signalTty = -1;
termios savedModes{};
termios runModes{};
volatile std::sig_atomic_t modesApplied = 0;
// Set while the run wants its modes: a resume re-applies them only then.
volatile std::sig_atomic_t modesWanted = 0;
volatile std::sig_atomic_t resumed = 0;
int wakeReader = -1;
volatile std::sig_atomic_t wakeWriter = -1;

// The flag changes only after the modes are back, and before the run's modes go on, so a
// signal between the two steps restores once more rather than not at all.
void RestoreModes() {
  if (modesApplied != 0) {
    ::tcsetattr(signalTty, TCSANOW, &savedModes);
    modesApplied = 0;
  }
}

void ApplyModes() {
  if (modesWanted != 0) {
    modesApplied = 1;
    if (::tcsetattr(signalTty, TCSANOW, &runModes) != 0) {
      modesApplied = 0;
    }
  }
}

void OnInterrupt(int /*signal*/) {
  const int saved = errno;
  posix::breakPending = 1;
  // Wakes a key wait that is already blocked in poll.
  const char wake = 0;
  if (wakeWriter >= 0 && ::write(wakeWriter, &wake, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
  errno = saved;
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

// The run is over: the modes go back for good.
void ReleaseTerminal() {
  modesWanted = 0;
  RestoreModes();
}

// Shows on the terminal what changed in the model since the last call.
void Render(bool everything = false) {
  Screen& screen = console->screen;
  if (console->tty < 0 || console->lost) {
    screen.ForgetChanges();
    return;
  }
  std::string& out = console->output;
  out.clear();
  AppendChanges(out, screen, everything);
  if (!out.empty() || console->shownColumn != screen.CursorColumn() ||
      console->shownRow != screen.CursorRow()) {
    AppendPlacement(out, screen.CursorColumn(), screen.CursorRow());
    if (!posix::WriteAll(console->tty, out.data(), out.size())) {
      console->lost = true;
    }
    console->shownColumn = screen.CursorColumn();
    console->shownRow = screen.CursorRow();
  }
  screen.ForgetChanges();
}

void DrainWakePipe() {
  std::array<char, 16> sink{};
  while (wakeReader >= 0 && ::read(wakeReader, sink.data(), sink.size()) > 0) {
  }
}

// Writes the items one after the other. Joined first when they are short, as a statement's
// items nearly always are: the model then takes the text in one pass, to the same cells.
void WriteItems(std::initializer_list<Item> items) {
  std::array<char, 256> joined;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  std::size_t size = 0;
  for (const Item& item : items) {
    const std::string_view text = item.Text();
    if (text.size() > joined.size() - size) {
      for (const Item& each : items) {
        console->screen.Write(each.Text());
      }
      return;
    }
    std::copy(text.begin(), text.end(), joined.begin() + static_cast<std::ptrdiff_t>(size));
    size += text.size();
  }
  console->screen.Write({joined.data(), size});
}

void Statement(std::initializer_list<Item> items, bool endLine) {
  if (!posix::IoStatusPending()) {
    WriteItems(items);
    if (endLine) {
      console->screen.EndLine();
    }
  }
  Render();
  if (posix::breakPending != 0) {
    posix::EndWithBreak();
  }
}

// Waits up to the timeout for one more byte of the key. False when none came.
bool NextKeyByte(unsigned char& byte) {
  pollfd ready{console->tty, POLLIN, 0};
  int count = 0;
  do {
    count = ::poll(&ready, 1, kKeySequenceWaitMs);
  } while (count < 0 && errno == EINTR && posix::breakPending == 0);
  if (count <= 0 || (ready.revents & POLLIN) == 0) {
    return false;
  }
  return ::read(console->tty, &byte, 1) == 1;
}

void OpenTerminal() {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    return;
  }
  if (::tcgetattr(tty, &savedModes) != 0) {
    ::close(tty);
    return;
  }
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  winsize size{};
  if (::ioctl(tty, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = size.ws_col;  // the screen model bounds what it keeps
    height = size.ws_row;
  }
  console = MakeConsole(width, height);
  console->tty = tty;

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
  signalTty = tty;
  modesWanted = 1;
  InstallHandler(SIGTERM, OnTerminatingSignal);
  InstallHandler(SIGHUP, OnTerminatingSignal);
  InstallHandler(SIGQUIT, OnTerminatingSignal);
  InstallHandler(SIGTSTP, OnStop);
  InstallHandler(SIGCONT, OnContinue);
  ApplyModes();
}

void SetUpConsole() {
  // A closed reader of standard output must not kill the tool before the terminal is restored.
  (void)::signal(SIGPIPE, SIG_IGN);  // cannot fail for SIGPIPE
  // Before the modes change, so an early interrupt key is a break, not a death in them.
  InstallHandler(SIGINT, OnInterrupt);
  OpenTerminal();
  if (console == nullptr) {
    UseHeadlessConsole(kDefaultWidth, kDefaultHeight);
  }
}

// With no terminal the screen goes to standard error once, as plain lines, from row 1 to the
// last row that holds text. One write for any screen the tool writes; a larger one in pieces.
void WriteHeadlessScreen() {
  const Screen& screen = console->screen;
  int last = screen.Height();
  while (last > 0 && screen.TrimmedWidth(last) == 0) {
    --last;
  }
  std::array<char, 4096> buffer;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled below
  std::size_t size = 0;
  auto append = [&](std::string_view piece) {
    while (!piece.empty()) {
      if (size == buffer.size()) {
        posix::WriteAll(STDERR_FILENO, buffer.data(), size);
        size = 0;
      }
      const std::size_t part = std::min(piece.size(), buffer.size() - size);
      std::copy_n(piece.begin(), part, buffer.begin() + static_cast<std::ptrdiff_t>(size));
      size += part;
      piece.remove_prefix(part);
    }
  };
  for (int row = 1; row <= last; ++row) {
    screen.VisitRowText(row, append);
    append("\n");
  }
  posix::WriteAll(STDERR_FILENO, buffer.data(), size);
}

class TerminalGuard {
 public:
  TerminalGuard() = default;
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  ~TerminalGuard() { ReleaseTerminal(); }
};

}  // namespace

namespace posix {

void EndWithBreak() {
  breakPending = 0;
  if (console->tty >= 0) {
    ::tcflush(console->tty, TCIFLUSH);
  }
  DrainWakePipe();
  console->screen.Write("^C");
  console->screen.EndLine();
  Render();
  throw ProgramEnd{255};
}

}  // namespace posix

void ClearWindow() {
  console->screen.Clear();
}

void PlaceCursor(std::uint8_t column, std::uint8_t row) {
  console->screen.PlaceCursor(column, row);
}

void Write(std::initializer_list<Item> items) {
  Statement(items, false);
}

void WriteLine(std::initializer_list<Item> items) {
  Statement(items, true);
}

void EndLine() {
  Statement({}, true);
}

void ReadKey() {
  Render();
  for (;;) {
    if (posix::breakPending != 0) {
      posix::EndWithBreak();
    }
    if (console->tty < 0) {
      return;  // no keyboard: nothing to wait for
    }
    if (resumed != 0) {
      resumed = 0;
      Render(true);  // whatever the shell wrote while we were stopped is painted over
    }
    std::array<pollfd, 2> ready{{{console->tty, POLLIN, 0}, {wakeReader, POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno != EINTR) {
        return;
      }
      continue;
    }
    if (ready[0].revents == 0) {
      DrainWakePipe();
      continue;
    }
    unsigned char key = 0;
    const ssize_t got = ::read(console->tty, &key, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got == 1) {
      TakeRestOfKey(key, NextKeyByte);  // so that none of it reaches the shell
    }
    // A break that came with the key ends the key read as a break.
    if (posix::breakPending != 0) {
      posix::EndWithBreak();
    }
    return;  // a key, or the terminal is gone: either way the wait is over
  }
}

int RunProgram(int argc, char** argv, int (*body)()) {
  posix::SetCommandLine(argc, argv);
  const TerminalGuard guard;
  SetUpConsole();
  int status = 0;
  try {
    status = body();
  } catch (const posix::ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    ReleaseTerminal();  // an unexpected failure need not unwind to the guard
    throw;
  }
  Render();
  if (console->tty < 0) {
    WriteHeadlessScreen();
  }
  return status;
}

void UseHeadlessConsole(int width, int height) {
  console = MakeConsole(width, height);
}

const Screen& ConsoleScreen() {
  return console->screen;
}

}  // namespace platform
