// SPDX-License-Identifier: MIT
// The console: the screen model, drawn on the terminal once per statement, the key wait, and
// the break, noted by the system layer and acted on here.
#include "platform/console.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/end_run.h"
#include "platform/io_status.h"
#include "platform/key_sequence.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace platform {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;

struct Console {
  Console(int width, int height) : screen(width, height) {}
  Screen screen;
  bool terminal = false;               // false: the screen is only a model
  bool lost = false;                   // the terminal refused output: nothing more is sent to it
  bool asked = false;                  // samples were written: the terminal's screen is not known
  int keyByteWaitMs = kKeyByteWaitMs;  // for each further byte of a key, at the line's speed
};

Console* console = nullptr;

// Set by the system layer's signal or control handler (RaiseBreak); lock-free, so that a
// signal handler may set it as safely as another thread.
std::atomic<int> breakPending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The console lives until the process ends: it is never destroyed, so that nothing runs at
// exit. A new one (in tests) replaces the old.
Console* MakeConsole(int width, int height) {
  delete console;                     // NOLINT(cppcoreguidelines-owning-memory)
  return new Console(width, height);  // NOLINT(cppcoreguidelines-owning-memory)
}

// Waits up to `timeoutMs` for one more byte of a key or a paste. False when none came.
bool NextByteWithin(unsigned char& byte, int timeoutMs) {
  int error = 0;
  return system::ReadKeyByte(byte, timeoutMs, error) == system::KeyWait::kByte;
}

// The rest of the sequence whose first byte was `first`, and what it was; a paste is taken
// whole with its start.
KeyKind TakeRestOfSequence(unsigned char first) {
  const int wait = console->keyByteWaitMs;
  const KeyKind kind =
      TakeRestOfKey(first, [wait](unsigned char& byte) { return NextByteWithin(byte, wait); });
  if (kind == KeyKind::kPaste) {
    TakeRestOfPaste([](unsigned char& byte) { return NextByteWithin(byte, kPastePauseMs); });
  }
  return kind;
}

// One question for each character of `text` the model must learn, all in one write; the answers
// (or their absence, which leaves the table's widths) are the model's from then on.
void AskTerminalAbout(std::string_view text) {
  Screen& screen = console->screen;
  std::vector<Screen::Question> questions;
  screen.Questions(text, questions);
  std::vector<std::string_view> samples(questions.size());
  std::transform(
      questions.begin(), questions.end(), samples.begin(),
      [](const Screen::Question& question) { return std::string_view(question.sample); });
  std::vector<int> columns(questions.size());
  if (!console->lost && system::MeasureColumns(samples, columns)) {
    console->asked = true;
  }
  for (std::size_t i = 0; i < questions.size(); ++i) {
    screen.Learn(questions[i], columns[i]);
  }
}

}  // namespace

void SetUpConsole() {
  system::TerminalSize size;
  if (!system::OpenTerminal(size)) {
    UseHeadlessConsole(kDefaultWidth, kDefaultHeight);
    return;
  }
  if (size.width <= 0 || size.height <= 0) {
    size = {kDefaultWidth, kDefaultHeight};
  }
  console = MakeConsole(size.width, size.height);  // the screen model bounds what it keeps
  console->terminal = true;
  console->screen.AskAboutWidths(true);
  console->keyByteWaitMs = KeyByteWaitMs(system::LineSpeed());
}

bool ConsoleHasTerminal() {
  return console->terminal;
}

Screen& ConsoleScreen() {
  return console->screen;
}

void UseHeadlessConsole(int width, int height) {
  console = MakeConsole(width, height);
}

void WriteOnScreen(std::string_view text) {
  for (;;) {
    text.remove_prefix(console->screen.Write(text));
    if (text.empty()) {
      return;
    }
    AskTerminalAbout(text);  // the model stopped before a character it must learn
  }
}

void RenderConsole(bool everything) {
  Screen& screen = console->screen;
  if (!console->terminal || console->lost) {
    screen.ForgetChanges();
    return;
  }
  // After a stop, whatever the shell wrote in between is painted over, whichever statement
  // comes first; so are the samples that asked how the terminal draws a character. A screen
  // that did not reach the terminal fails its statement like a failed read: the check after
  // it ends the run with the code.
  everything = everything || console->asked || system::TakeResumed();
  console->asked = false;
  const int code = system::ShowScreen(screen, everything);
  if (code != 0) {
    console->lost = true;
    FailIo(code);
  }
  screen.ForgetChanges();
}

void ReadKey() {
  for (;;) {
    RenderConsole();  // also the whole screen again after a stop during the wait
    ActOnBreak();
    if (!console->terminal || IoStatusPending()) {
      return;  // no keyboard, or a terminal that took no more: nothing to wait for
    }
    unsigned char key = 0;
    int error = 0;
    const system::KeyWait wait = system::ReadKeyByte(key, -1, error);
    if (wait == system::KeyWait::kNothing) {
      continue;
    }
    if (wait == system::KeyWait::kByte) {
      if (TakeRestOfSequence(key) == KeyKind::kReport) {
        continue;  // a mouse or focus report, a key's release: no key was pressed
      }
    } else {
      FailIo(error);  // no key can come: the next check ends the run, with a status not 0
    }
    // A break that came with the key ends the key read as a break.
    ActOnBreak();
    return;  // a key, or the terminal is gone: either way the wait is over
  }
}

void RaiseBreak() {
  breakPending.store(1);
  system::WakeKeyWait();
}

bool BreakPending() {
  return breakPending.load() != 0;
}

void ActOnBreak() {
  if (!BreakPending()) {
    return;
  }
  breakPending.store(0);
  if (ConsoleHasTerminal()) {
    system::DiscardTypedKeys();
  }
  Screen& screen = ConsoleScreen();
  screen.Write("^C");
  screen.EndLine();
  RenderConsole();
  EndRun(255);
}

}  // namespace platform
