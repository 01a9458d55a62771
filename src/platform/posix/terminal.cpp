// SPDX-License-Identifier: MIT
// The terminal on POSIX: /dev/tty, its modes, key bytes read with a timeout and a wake-up, and
// the signals after which the modes must be put back.
//
// Job control: the run's modes go on only while the tool's process group owns the terminal,
// since a change from the background gets the tool stopped (SIGTTOU); they come off with
// SIGTTOU blocked, so that no restore, in a handler or at the end, can stop the tool. A key
// wait in the background stops the tool as any read of the terminal does (SIGTTIN), until the
// shell continues it; in the foreground again, the modes go on and the screen is drawn anew.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "platform/posix/internal.h"
#include "platform/system.h"
#include "platform/terminal_encoder.h"

namespace platform::posix {

namespace {

// Empties a non-blocking descriptor; nothing when there is none.
void Drain(int fd) {
  std::array<char, 16> sink{};
  while (fd >= 0 && ::read(fd, sink.data(), sink.size()) > 0) {
  }
}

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

// What the signal handlers touch: sig_atomic_t flags and descriptors, and two mode sets that
// are written only while the run's modes are off, when no restore reads them.
volatile std::sig_atomic_t tty = -1;  // writes and modes
// The same terminal opened again, non-blocking, for the keys: only the key wait's poll waits.
volatile std::sig_atomic_t keys = -1;
termios savedModes{};
termios runModes{};
volatile std::sig_atomic_t modesApplied = 0;
// Set while the run wants its modes: a resume re-applies them only then.
volatile std::sig_atomic_t modesWanted = 0;
volatile std::sig_atomic_t resumed = 0;
// A pipe to itself that wakes a blocked key wait.
volatile std::sig_atomic_t wakeReader = -1;
volatile std::sig_atomic_t wakeWriter = -1;

// What draws the screen: made when the terminal opens, in static storage, and never destroyed,
// so that nothing of it runs at exit.
struct Drawing {
  TerminalEncoder encoder;
  std::string output;  // one statement's bytes, reused so drawing does not allocate each time
};
alignas(Drawing) std::array<std::byte, sizeof(Drawing)> drawingStorage;
Drawing* drawing = nullptr;
bool shownOnce = false;
long lineSpeed = 0;  // read with the modes when the terminal opens
// Room for what a statement nearly always sends: a row of text and a few moves.
constexpr std::size_t kStatementBytes = 512;

sigset_t SignalSet(std::initializer_list<int> signals) {
  sigset_t set{};
  sigemptyset(&set);
  for (const int signal : signals) {
    sigaddset(&set, signal);
  }
  return set;
}

// Blocks signals for as long as it lives.
class BlockedSignals {
 public:
  explicit BlockedSignals(std::initializer_list<int> signals)
      : BlockedSignals(SignalSet(signals)) {}
  explicit BlockedSignals(const sigset_t& set) { ::sigprocmask(SIG_BLOCK, &set, &before_); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

// The system lets a process change the terminal only from the group the terminal names as
// its foreground; where it names none, or the terminal is no longer ours, nothing stops the
// change. Both calls are safe in a signal handler.
bool OwnsTerminal() {
  const pid_t group = ::tcgetpgrp(tty);
  return group <= 0 || group == ::getpgrp();
}

// Keys arrive one at a time and unechoed; signals stay on, so the interrupt key is SIGINT.
termios RunModesFrom(const termios& modes) {
  termios run = modes;
  run.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

// With SIGTTOU blocked, so that it cannot stop the tool: a handler's mask holds it, and the
// end of the run blocks it. The flag changes only after the modes are back, and before the
// run's modes go on, so a signal between the two steps restores once more rather than not at
// all.
void OnTerminatingSignal(int signal);

// Every signal that can be caught and whose default action ends the process, but the break's
// SIGINT: the crash signals, the real-time signals and all the others.
constexpr std::array kFixedEndingSignals{
    SIGTERM,   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGVTALRM, SIGXCPU,
    SIGXFSZ,   SIGSYS, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,
#ifdef SIGIO
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The ending signals that were not ignored at start: an ignored one stays so. Their handler
// only puts the modes back, so it is there only while the modes are on, about to go on, or
// back for good at the end: otherwise the system's own action ends the tool, also while it is
// stopped, where a handler would have to wait for a continue (a `kill %1` of a stopped job can
// race the job's next stop). Written before any handler is installed.
std::array<int, kFixedEndingSignals.size() + 64> endingSignals{};
std::size_t endingCount = 0;
// Held while an ending handler runs: no stop or resume, nor a second ending signal, nor any
// other handler, may come between the restore and the death.
sigset_t endingMask{};
// Whether the ending signals have the handler now. Changed only with the stop and continue
// signals blocked, or in their handlers, which block each other.
volatile std::sig_atomic_t endingHandlersOn = 0;

struct sigaction EndingAction(bool handler) {
  struct sigaction action {};
  action.sa_handler = handler ? OnTerminatingSignal : SIG_DFL;
  action.sa_mask = endingMask;
  action.sa_flags = 0;
  return action;
}

void SetEndingHandlers(bool on) {
  if ((endingHandlersOn != 0) == on) {
    return;
  }
  const struct sigaction action = EndingAction(on);
  for (std::size_t i = 0; i < endingCount; ++i) {
    ::sigaction(endingSignals[i], &action, nullptr);
  }
  endingHandlersOn = on ? 1 : 0;
}

// Takes over the ending signals that are not ignored, with the handler when the modes are to
// go on at once, else with their default action for now. One call for each of the fifty or so:
// it sets the action and gives the one the signal had, and only one that was ignored gets that
// back. They are blocked meanwhile, so an ignored one that comes in between is discarded, not
// acted on.
void TakeEndingSignals(bool handler) {
  // Every signal: they all end the tool, or stop it, or have nothing to do at its death.
  sigfillset(&endingMask);
  const BlockedSignals hold{endingMask};
  const struct sigaction action = EndingAction(handler);
  endingCount = 0;
  struct sigaction was {};  // each call writes it whole
  const auto take = [&](int signal) {
    if (endingCount == endingSignals.size() || ::sigaction(signal, &action, &was) != 0) {
      return;
    }
    if (was.sa_handler == SIG_IGN) {
      ::sigaction(signal, &was, nullptr);
    } else {
      endingSignals[endingCount++] = signal;
    }
  };
  for (const int signal : kFixedEndingSignals) {
    take(signal);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    take(signal);
  }
#endif
  endingHandlersOn = handler ? 1 : 0;
}

// The user's modes back; all an ending handler does before the death, also after a crash.
void PutModesBack() {
  if (modesApplied != 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the modes after the flag
    ::tcsetattr(tty, TCSANOW, &savedModes);
    modesApplied = 0;
  }
}

void RestoreModes() {
  PutModesBack();
  SetEndingHandlers(false);
}

// Only in the foreground. The modes to put back are read each time the run's go on, so that
// what the user set while the tool was stopped is what it leaves. Called with the stop and
// continue signals blocked, so that no other apply or restore runs in between.
void PutRunModesOn() {
  if (modesWanted == 0 || !OwnsTerminal()) {
    return;
  }
  if (modesApplied == 0) {
    termios now{};
    if (::tcgetattr(tty, &now) != 0) {
      return;
    }
    savedModes = now;
    runModes = RunModesFrom(now);
  }
  // The mode sets are plain data: a handler that sees the flag must see them written first.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  SetEndingHandlers(true);
  modesApplied = 1;
  if (::tcsetattr(tty, TCSANOW, &runModes) != 0) {
    modesApplied = 0;
  }
}

// The ending handlers are on exactly while the run's modes are: where the modes did not go
// on, they are taken off again (the tool was started with them on, or is in the background).
void ApplyModes() {
  PutRunModesOn();
  if (modesApplied == 0) {
    SetEndingHandlers(false);
  }
}

void Wake() {
  const char wake = 0;
  if (wakeWriter >= 0 && ::write(wakeWriter, &wake, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

// Every handler runs with SIGTTOU blocked, and with `blocked` besides.
void InstallHandler(int signal, void (*handler)(int), std::initializer_list<int> blocked) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = SignalSet(blocked);
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key wait must see the signal
  (void)posix::SetActionUnlessIgnored(signal, action);
}

// Puts the modes back, then ends the tool by the same signal with its default action. After a
// fault the faulting instruction would run again with that action, if the raise did not end
// the tool first.
void OnTerminatingSignal(int signal) {
  PutModesBack();
  // Neither can fail for a signal that was just delivered, and a handler has no way to report.
  (void)::signal(signal, SIG_DFL);
  (void)::raise(signal);  // delivered on return, with the default action: the usual death
}

void OnStop(int signal);

void InstallStopHandler() {
  InstallHandler(SIGTSTP, OnStop, {SIGCONT});
}

void OnStop(int /*signal*/) {
  const int saved = errno;
  RestoreModes();
  (void)::signal(SIGTSTP, SIG_DFL);
  // Stops right here until continued. Where no shell can continue the tool (an orphaned
  // process group) the system discards the stop instead; either way the run goes on below.
  const sigset_t stop = SignalSet({SIGTSTP});
  (void)::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)::raise(SIGTSTP);
  // cppcheck-suppress unreachableCode ; raise returns once the tool is continued
  (void)::sigprocmask(SIG_BLOCK, &stop, nullptr);  // no second stop until this one is done
  InstallStopHandler();
  ApplyModes();  // continued in the background (bg), the modes wait for the foreground
  resumed = 1;
  Wake();
  errno = saved;
}

// Also after a stop from outside (SIGSTOP), when the shell may have changed the modes and
// written over the screen.
void OnContinue(int /*signal*/) {
  const int saved = errno;
  ApplyModes();
  resumed = 1;
  Wake();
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
    wakeWriter = wake[1];
  }
  tty = fd;
  keys = reader;
  lineSpeed = posix::BitsPerSecond(modes);
  if (drawing == nullptr) {
    // Placement into static storage: nothing owns it, and nothing is to free it.
    drawing = new (drawingStorage.data()) Drawing;  // NOLINT(cppcoreguidelines-owning-memory)
  }
  modesWanted = 1;
  // Started in the background (`bmphead FILE &`), the tool leaves the modes alone for now.
  TakeEndingSignals(OwnsTerminal());
  InstallStopHandler();
  InstallHandler(SIGCONT, OnContinue, {SIGTSTP});
  const BlockedSignals hold{SIGTSTP, SIGCONT};
  ApplyModes();
  return true;
}

void ReleaseTerminal() {
  if (tty < 0) {
    return;
  }
  const BlockedSignals hold{SIGTTOU, SIGTSTP, SIGCONT};
  modesWanted = 0;
  // The ending handlers may stay: with the modes back they do what the default action does,
  // and the tool is about to end. A stop from here on still takes them off.
  PutModesBack();
}

long LineSpeed() {
  return lineSpeed;
}

// VT100 sequences, as every terminal emulator and the Linux console take them; one write a
// statement. Before the whole screen is drawn (at first, after a resume) it sets what an
// earlier program may have left that moves where text lands or hides it: the scroll region
// back to the whole screen (which homes the cursor), insert mode off, origin mode off and no
// left and right margins (DEC modes 6 and 69), ASCII as G0 and G0 shifted in (a line-drawing
// set, as `cat` of a binary file leaves it, turns letters into lines), and blinking and
// concealed text off, the colours left as they are. The draw then starts with a placement.
int ShowScreen(const Screen& screen, bool everything) {
  std::string& output = drawing->output;
  output.clear();
  if (everything || !shownOnce) {
    if (!shownOnce) {
      output.reserve(kStatementBytes);  // once, not growing in steps through the first ones
    }
    output = "\x1b[r\x1b[4l\x1b[?6;69l\x1b(B\x0f\x1b[25;28m";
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
  if (modesApplied == 0 && modesWanted != 0) {
    const BlockedSignals hold{SIGTSTP, SIGCONT};
    ApplyModes();
    if (modesApplied != 0) {
      resumed = 1;
      return KeyWait::kNothing;
    }
  }
  return posix::ReadByte(keys, wakeReader, byte, timeoutMs, error);
}

void WakeKeyWait() {
  Wake();
}

void DiscardTypedKeys() {
  // In the background the typed keys are the shell's.
  if (tty >= 0 && OwnsTerminal()) {
    ::tcflush(tty, TCIFLUSH);
  }
  DrainWakePipe();
}

bool TakeResumed() {
  // In the background the screen is left alone until the tool has the terminal again.
  if (resumed == 0 || !OwnsTerminal()) {
    return false;
  }
  resumed = 0;
  return true;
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
