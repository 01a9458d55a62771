// SPDX-License-Identifier: MIT
// The seam between the portable console and run-time and one operating system. Each system has
// a folder of its own (posix/, windows/) that implements exactly this; nothing else in src/ calls
// the system. What each side may rely on is said at each call.
//
// - Text: names and arguments are UTF-8 bytes (on POSIX the bytes as the system has them).
// - Error codes: the system's own number (errno on POSIX), never 0 for a failure; the fatal
//   report shows its low 8 bits.
// - One way: a layer reaches the portable side only through this header (the two calls at its
//   end), the screen it is asked to draw (screen.h), the key grammar (key_sequence.h) and the
//   UTF-8 decoder (utf8.h); it includes no other header of src/platform/ outside its folder.
// - The break may be raised from a signal handler or from another thread (RaiseBreak); a key
//   wait that is blocked must then return at once (WakeKeyWait).
// - Death by signal: every signal that ends the process by default and can be caught (on POSIX
//   all but the break's SIGINT: SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the crash signals
//   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, the real-time signals, ...) puts the terminal's
//   modes back first and then ends the process by that same signal, so the parent sees a death
//   by signal, as with any other program; no report is written and no portable code runs
//   after it. A signal ignored at start stays ignored.
// - Job control is the system layer's: the run's modes are on only while the tool has the
//   terminal (the foreground), nothing it does to put them back can stop it, and a key wait
//   in the background waits until the tool has the terminal again. The portable side calls
//   ShowScreen and then ReadKeyByte again after kNothing; the layer knows when the whole
//   screen is to be drawn again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {
class Screen;
class TerminalWidths;
}  // namespace platform

namespace platform::system {

// --- The process

// Before anything else: a closed reader of a standard stream must not kill the tool, and the
// break is caught from here on.
void PrepareProcess();

struct CommandLine {
  int count = 0;                           // arguments after the program's name
  const char* const* arguments = nullptr;  // [1] to [count], each NUL-terminated UTF-8
};
// The command line as the system gave it to the process; valid for the whole run.
CommandLine ReadCommandLine(int argc, char** argv);

// Write every byte; 0, or the error code of the write that failed.
int WriteStandardOutput(std::string_view bytes);
int WriteStandardError(std::string_view bytes);

// --- The terminal the tool runs in

struct TerminalSize {
  int width = 0;
  int height = 0;
};
// Opens the terminal whatever the standard streams are, reads its size once (zero when it does
// not say), sets the run's modes (keys one at a time, no echo, the break still a break) while
// the tool has the terminal, and installs what puts them back on every way out. False when
// there is no terminal.
bool OpenTerminal(TerminalSize& size);
// Puts the modes back for good, after taking the answers still expected (AwaitAnswers) and
// giving the keys typed meanwhile, but the ones the key wait took, back to whoever reads the
// terminal next, where the system allows it. Safe to call more than once, and when no
// terminal was opened.
void ReleaseTerminal();
// Makes the terminal show the screen model and its cursor: what changed since the last call
// (Screen::ChangedRows, Scrolls, WasCleared), or everything when the terminal's own screen is
// not known (the first call, after a resume, after questions), cut to the terminal's size as
// it is then, which a resize while stopped may have made smaller than the model's. The caller
// forgets the model's changes afterwards. 0, or the error code of the write that failed. A
// terminal that failed once is not shown anything again by the portable side.
//
// A terminal that decides some characters' columns is asked about the screen's Questions()
// not asked before, in the same write and before the screen, which covers the samples: only
// in the foreground, and with no key waiting to be read (the answers would come behind it).
// Nothing waits for the answers: they come as the key wait reads on, go to
// ReportedWidths, and the key wait returns kNothing, so that the caller draws anew.
int ShowScreen(const Screen& screen);
// The widths the terminal has reported; the same object for the whole run.
const TerminalWidths& ReportedWidths();
// Before the tool ends: reads the answers still expected, until they have come or a bound
// from when they were asked has passed, so that none is left for the shell; keys typed
// meanwhile are kept for ReleaseTerminal. Not in the background.
void AwaitAnswers();

// The speed of the terminal's line in bits per second, as the terminal gave it when it opened;
// 0 where it gives none (a console window).
long LineSpeed();

enum class KeyWait {
  kByte,     // one byte of a key arrived
  kNothing,  // the wait was cut short: the timeout ran out, a break or a resume woke it
  kGone,     // the terminal can no longer be read
};
// Waits for one byte typed on the terminal, at most timeoutMs milliseconds (negative: no
// limit). Bytes typed after it stay where they are. With kGone, `error` is the error code (on
// POSIX EIO when the terminal hung up).
KeyWait ReadKeyByte(unsigned char& byte, int timeoutMs, int& error);
// Makes a ReadKeyByte that is blocked, or the next one, return kNothing. Safe from a signal
// handler and from another thread; a resume calls it too.
void WakeKeyWait();
// Throws away keys typed but not yet read (only while the tool has the terminal: otherwise
// they are the shell's), and pending wake-ups.
void DiscardTypedKeys();

// --- Files

using FileHandle = std::intptr_t;
// Opens an existing file for reading, without waiting for a device or a pipe; a folder does
// not open. 0 and the handle, or the error code.
int OpenForReading(std::string_view name, FileHandle& handle);

struct ReadResult {
  std::size_t count = 0;     // bytes read; 0 with no error at the end of the file
  int error = 0;             // the error code of a failed read
  bool interrupted = false;  // a signal cut the read short before any byte: try again
};
ReadResult ReadFile(FileHandle handle, std::span<std::uint8_t> buffer);
// 0, or the error code; the handle is released either way.
int CloseFile(FileHandle handle);

}  // namespace platform::system

namespace platform {

// --- What a system layer may call on the portable side: these two, and the screen it is given

// Notes a break. Safe from a signal handler and from another thread; wakes a blocked key wait.
// The portable side acts on it at the end of the next output statement, key read or
// interrupted file read.
void RaiseBreak();
bool BreakPending();

}  // namespace platform
