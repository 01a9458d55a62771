// SPDX-License-Identifier: MIT
// The console: the screen model, drawn on the terminal once per statement, written anew when
// the terminal reports other widths, the key wait, and the break, noted by the system layer
// and acted on here.
#include "platform/console.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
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

// One thing a statement did to the screen; a text is kept in Console::texts.
struct Step {
  enum class Kind : std::uint8_t { kPlace, kWrite, kEndLine };
  Kind kind;
  int column = 0;  // of a placement
  int row = 0;
  std::size_t offset = 0;  // of a text
  std::size_t size = 0;
};

struct Console {
  Console(int width, int height, const TerminalWidths* reported)
      : screen(width, height, reported), reported(reported) {}
  Screen screen;
  // With a terminal: the widths it reported, the count of their changes the model was
  // written with, and what was done since the last clear, to write it again with new ones.
  const TerminalWidths* reported;
  unsigned widthChanges = 0;
  std::vector<Step> steps;
  std::string texts;
  bool lost = false;                   // the terminal refused output: nothing more is sent to it
  int keyByteWaitMs = kKeyByteWaitMs;  // for each further byte of a key, at the line's speed
};

Console* console = nullptr;

// Set by the system layer's signal or control handler (RaiseBreak); lock-free, so that a
// signal handler may set it as safely as another thread.
std::atomic<int> breakPending{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The console lives until the process ends: it is never destroyed, so that nothing runs at
// exit. A new one (in tests) replaces the old.
Console* MakeConsole(int width, int height, const TerminalWidths* reported) {
  delete console;                               // NOLINT(cppcoreguidelines-owning-memory)
  return new Console(width, height, reported);  // NOLINT(cppcoreguidelines-owning-memory)
}

void Keep(const Step& step) {
  if (console->reported != nullptr) {
    console->steps.push_back(step);
  }
}

void Apply(Screen& screen, const Step& step) {
  switch (step.kind) {
    case Step::Kind::kPlace:
      screen.PlaceCursor(step.column, step.row);
      break;
    case Step::Kind::kWrite:
      screen.Write(std::string_view(console->texts).substr(step.offset, step.size));
      break;
    case Step::Kind::kEndLine:
      screen.EndLine();
      break;
  }
}

// The model as it would be had the terminal's widths been known from the start; the terminal
// is then drawn what differs.
void WriteAnew() {
  Screen& screen = console->screen;
  Screen fresh(screen.Width(), screen.Height(), console->reported);
  for (const Step& step : console->steps) {
    Apply(fresh, step);
  }
  fresh.ChangedEverywhere();
  screen = std::move(fresh);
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
  // The screen model bounds what it keeps.
  console = MakeConsole(size.width, size.height, &system::ReportedWidths());
  console->widthChanges = console->reported->Changes();
  console->keyByteWaitMs = KeyByteWaitMs(system::LineSpeed());
}

bool ConsoleHasTerminal() {
  return console->reported != nullptr;
}

const Screen& ConsoleScreen() {
  return console->screen;
}

void UseHeadlessConsole(int width, int height) {
  console = MakeConsole(width, height, nullptr);
}

void ClearConsole() {
  console->screen.Clear();
  console->steps.clear();
  console->texts.clear();
}

void PlaceConsoleCursor(int column, int row) {
  console->screen.PlaceCursor(column, row);
  Keep({Step::Kind::kPlace, column, row});
}

void WriteOnScreen(std::string_view text) {
  console->screen.Write(text);
  if (console->reported != nullptr) {
    Keep({Step::Kind::kWrite, 0, 0, console->texts.size(), text.size()});
    console->texts.append(text);
  }
}

void EndConsoleLine() {
  console->screen.EndLine();
  Keep({Step::Kind::kEndLine});
}

void RenderConsole() {
  Screen& screen = console->screen;
  if (console->reported == nullptr || console->lost) {
    screen.ForgetChanges();
    return;
  }
  if (console->reported->Changes() != console->widthChanges) {
    console->widthChanges = console->reported->Changes();
    WriteAnew();
  }
  // A screen that did not reach the terminal fails its statement like a failed read: the
  // check after it ends the run with the code.
  const int code = system::ShowScreen(screen);
  if (code != 0) {
    console->lost = true;
    FailIo(code);
  }
  screen.ForgetChanges();
}

void SettleConsole() {
  if (console->reported == nullptr || console->lost) {
    return;
  }
  system::AwaitAnswers();
  // Drawn only where the answers changed it: a fatal report may stand below the screen, with
  // the terminal's cursor after it.
  if (console->reported->Changes() != console->widthChanges) {
    RenderConsole();
  }
}

void ReadKey() {
  for (;;) {
    RenderConsole();  // also the whole screen again after a stop, and what answers changed
    ActOnBreak();
    if (!ConsoleHasTerminal() || IoStatusPending()) {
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
  WriteOnScreen("^C");
  EndConsoleLine();
  RenderConsole();
  EndRun(255);
}

}  // namespace platform
