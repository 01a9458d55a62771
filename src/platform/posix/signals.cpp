// SPDX-License-Identifier: MIT
// The signals on POSIX, and the terminal modes they must put back: all that runs inside a
// signal handler is here, and only calls that are safe there (sigaction, sigprocmask,
// tcgetattr, tcsetattr, tcgetpgrp, getpgrp, raise, write) on sig_atomic_t flags and plain data.
//
// Job control: the run's modes go on only while the tool's process group owns the terminal,
// since a change from the background gets the tool stopped (SIGTTOU); they come off with
// SIGTTOU blocked, so that no restore, in a handler or at the end, can stop the tool. A key
// wait in the background stops the tool as any read of the terminal does (SIGTTIN), until the
// shell continues it; in the foreground again, the modes go on and the screen is drawn anew.
// A stop while the terminal's answers are on their way waits for them (ExpectAnswers).
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>

#include "platform/posix/internal.h"
#include "platform/system.h"

namespace platform::posix {

namespace {

// What the handlers touch: sig_atomic_t flags and descriptors, and two mode sets that are
// written only while the run's modes are off, when no restore reads them.
volatile std::sig_atomic_t tty = -1;
termios savedModes{};
termios runModes{};
volatile std::sig_atomic_t modesApplied = 0;
// Set while the run wants its modes: a resume re-applies them only then.
volatile std::sig_atomic_t modesWanted = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t wakeWriter = -1;
// While the terminal's answers are on their way a stop is only noted: the key wait takes them
// and then stops the tool, so that the shell does not read them meanwhile.
volatile std::sig_atomic_t answersExpected = 0;
volatile std::sig_atomic_t stopDeferred = 0;

sigset_t SignalSet(std::initializer_list<int> signals) {
  sigset_t set{};
  sigemptyset(&set);
  for (const int signal : signals) {
    sigaddset(&set, signal);
  }
  return set;
}

// A signal the tool was started with ignored (nohup, a background job of a shell without job
// control) stays ignored: one call sets `action` and gives the action the signal had, and only
// one that was ignored gets that back. The caller holds the signal blocked, so that an ignored
// one that comes in between is discarded, not acted on. Whether the action is now `action`.
bool TakeUnlessIgnored(int signal, const struct sigaction& action) {
  struct sigaction was;  // NOLINT(cppcoreguidelines-pro-type-member-init): the call writes it
  if (::sigaction(signal, &action, &was) != 0) {
    return false;
  }
  if (was.sa_handler == SIG_IGN) {
    ::sigaction(signal, &was, nullptr);
    return false;
  }
  return true;
}

void OnInterrupt(int /*signal*/) {
  const int saved = errno;
  RaiseBreak();
  errno = saved;
}

// Keys arrive one at a time and unechoed; signals stay on, so the interrupt key is SIGINT.
termios RunModesFrom(const termios& modes) {
  termios run = modes;
  run.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  run.c_cc[VMIN] = 1;
  run.c_cc[VTIME] = 0;
  return run;
}

// The ending signals' handler, below.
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

// Held while a handler runs: no stop or resume, nor a second ending signal, nor any other
// handler, may come between an ending handler's restore and the death. Every signal: they all
// end the tool, or stop it, or have nothing to do at its death.
sigset_t handlerMask{};

// Takes over the ending signals that are not ignored, for the whole run: with the modes off
// (stopped, in the background, at the end) their handler does what their default action does,
// and a stopped tool sent one stays stopped until continued either way.
void TakeEndingSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  action.sa_mask = handlerMask;
  action.sa_flags = 0;
  for (const int signal : kFixedEndingSignals) {
    (void)TakeUnlessIgnored(signal, action);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    (void)TakeUnlessIgnored(signal, action);
  }
#endif
}

// The user's modes back; all an ending handler does before the death, also after a crash.
// With SIGTTOU blocked, so that it cannot stop the tool: a handler's mask holds it, and the
// end of the run blocks it. The flag changes only after the modes are back, and before the
// run's modes go on (ApplyModes), so a signal between the two steps restores once more
// rather than not at all.
void PutModesBack() {
  if (modesApplied != 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the modes after the flag
    ::tcsetattr(tty, TCSANOW, &savedModes);
    modesApplied = 0;
  }
}

// Only in the foreground. The modes to put back are read each time the run's go on, so that
// what the user set while the tool was stopped is what it leaves. Called with the stop and
// continue signals blocked, so that no other apply or restore runs in between.
void ApplyModes() {
  if (modesWanted == 0 || !MayChangeTerminal()) {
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
  modesApplied = 1;
  if (::tcsetattr(tty, TCSANOW, &runModes) != 0) {
    modesApplied = 0;
  }
}

void Wake() {
  const char wake = 0;
  if (wakeWriter >= 0 && ::write(wakeWriter, &wake, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

// Every handler runs with SIGTTOU blocked, and with `blocked` besides; no SA_RESTART, so that
// a blocked key wait sees the signal. The caller holds the signal blocked (TakeUnlessIgnored).
void InstallHandler(int signal, void (*handler)(int), std::initializer_list<int> blocked) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = SignalSet(blocked);
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = 0;
  (void)TakeUnlessIgnored(signal, action);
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
  if (answersExpected != 0) {
    stopDeferred = 1;
    Wake();
    errno = saved;
    return;
  }
  PutModesBack();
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

}  // namespace

BlockedSignals::BlockedSignals(std::initializer_list<int> signals)
    : BlockedSignals(SignalSet(signals)) {}

BlockedSignals::BlockedSignals(const sigset_t& set) {
  ::sigprocmask(SIG_BLOCK, &set, &before_);
}

BlockedSignals::~BlockedSignals() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

void TakeTerminalSignals(int terminal, int wakeUp) {
  tty = terminal;
  wakeWriter = wakeUp;
  modesWanted = 1;
  // Every signal held once around the whole set-up: none acts on half of it.
  sigfillset(&handlerMask);
  const BlockedSignals hold{handlerMask};
  TakeEndingSignals();
  InstallStopHandler();
  InstallHandler(SIGCONT, OnContinue, {SIGTSTP});
  // Started in the background (`bmphead FILE &`), the tool leaves the modes alone for now.
  ApplyModes();
}

void PutModesBackForGood() {
  const BlockedSignals hold{SIGTTOU, SIGTSTP, SIGCONT};
  modesWanted = 0;
  // The ending handlers stay: with the modes back they do what the default action does.
  PutModesBack();
}

bool PutModesOnInForeground() {
  if (modesApplied != 0 || modesWanted == 0) {
    return false;
  }
  const BlockedSignals hold{SIGTSTP, SIGCONT};
  ApplyModes();
  if (modesApplied == 0) {
    return false;
  }
  resumed = 1;  // whatever the shell wrote meanwhile is drawn over
  return true;
}

void ExpectAnswers(bool expecting) {
  answersExpected = expecting ? 1 : 0;
}

bool TakeDeferredStop() {
  if (stopDeferred == 0) {
    return false;
  }
  stopDeferred = 0;
  return true;
}

void StopNow() {
  (void)::raise(SIGTSTP);  // the handler stops the tool, and returns once it is continued
}

bool TakeResumed() {
  // In the background the screen is left alone until the tool has the terminal again.
  if (resumed == 0 || !MayChangeTerminal()) {
    return false;
  }
  resumed = 0;
  return true;
}

// The system lets a process change the terminal only from the group the terminal names as
// its foreground; where it names none, or the terminal is no longer ours, nothing stops the
// change. Safe in a signal handler.
bool MayChangeTerminal() {
  if (tty < 0) {
    return false;
  }
  const pid_t group = ::tcgetpgrp(tty);
  return group <= 0 || group == ::getpgrp();
}

}  // namespace platform::posix

namespace platform::system {

void PrepareProcess() {
  (void)::signal(SIGPIPE, SIG_IGN);  // cannot fail for SIGPIPE
  // A break before the terminal's modes change is a break too, not a death in them.
  struct sigaction action {};
  action.sa_handler = posix::OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read must see the break
  const posix::BlockedSignals hold{SIGINT};
  (void)posix::TakeUnlessIgnored(SIGINT, action);
}

void WakeKeyWait() {
  posix::Wake();
}

}  // namespace platform::system
