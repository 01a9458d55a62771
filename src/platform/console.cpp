// SPDX-License-Identifier: MIT
// The console: the screen model, drawn on the terminal once per statement, and the key wait.
#include "platform/console.h"

#include <array>
#include <cstddef>
#include <new>

#include "platform/break.h"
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
  bool terminal = false;  // false: the screen is only a model
  bool lost = false;      // the terminal refused output: nothing more is sent to it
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

// Waits up to the timeout for one more byte of the key. False when none came.
bool NextKeyByte(unsigned char& byte) {
  int error = 0;
  return system::ReadKeyByte(byte, kKeyByteWaitMs, error) == system::KeyWait::kByte;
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

void RenderConsole(bool everything) {
  Screen& screen = console->screen;
  if (!console->terminal || console->lost) {
    screen.ForgetChanges();
    return;
  }
  // After a stop, whatever the shell wrote in between is painted over, whichever statement
  // comes first. A screen that did not reach the terminal fails its statement like a failed
  // read: the check after it ends the run with the code.
  const int code = system::ShowScreen(screen, everything || system::TakeResumed());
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
      TakeRestOfKey(key, NextKeyByte);
    } else {
      FailIo(error);  // no key can come: the next check ends the run, with a status not 0
    }
    // A break that came with the key ends the key read as a break.
    ActOnBreak();
    return;  // a key, or the terminal is gone: either way the wait is over
  }
}

}  // namespace platform
