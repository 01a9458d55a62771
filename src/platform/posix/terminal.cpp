// SPDX-License-Identifier: MIT
// The terminal on POSIX: /dev/tty, and the screen drawn on it, with the questions about widths
// in the same write. What it sends back is read in keys.cpp; its modes and the signals that
// must put them back are in signals.cpp.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "platform/key_sequence.h"
#include "platform/posix/internal.h"
#include "platform/posix/terminal_encoder.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform::posix {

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

// The device as the tool has it: made when the terminal opens, and never destroyed, so that
// nothing of it runs at exit.
struct Device {
  int tty = -1;  // non-blocking, so that only the key wait's poll waits for keys
  long lineSpeed = 0;
  TerminalEncoder encoder;
  // False until drawn, and after a resume or questions: the drawing is whole.
  bool screenKnown = false;
  std::string output;  // one statement's bytes, reused so drawing does not allocate each time
};
Device* device = nullptr;
// Room for what a statement nearly always sends: a row of text and a few moves.
constexpr std::size_t kStatementBytes = 512;

// VT100 sequences, as every terminal emulator and the Linux console take them. Before the
// whole screen is drawn (at first, after a resume), and before samples are measured, what an
// earlier program may have left that moves where text lands or hides it: the scroll region
// back to the whole screen (which homes the cursor), insert mode off, origin mode off and no
// left and right margins (DEC modes 6 and 69), ASCII as G0 and G0 shifted in (a line-drawing
// set, as `cat` of a binary file leaves it, turns letters into lines), and blinking and
// concealed text off, the colours left as they are.
constexpr std::string_view kSetUp = "\x1b[r\x1b[4l\x1b[?6;69l\x1b(B\x0f\x1b[25;28m";

// Whether the terminal may be asked now: in the background the answers would be read as the
// shell's keys, and with keys waiting they would come behind keys of which all but the first
// are the shell's.
bool MayAsk() {
  int waiting = 0;
  return posix::MayChangeTerminal() && ::ioctl(device->tty, FIONREAD, &waiting) == 0 &&
         waiting == 0;
}

}  // namespace

bool OpenTerminal(TerminalSize& size) {
  // Its own open file description: the non-blocking flag is not the standard streams'.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) {
    ::close(fd);
    return false;
  }
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) == 0) {
    size = {window.ws_col, window.ws_row};
  }
  // A pipe to itself that wakes a blocked key wait; signals.cpp writes to it.
  std::array<int, 2> wake{-1, -1};
  if (::pipe(wake.data()) == 0) {
    for (const int end : wake) {
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
  }
  if (device == nullptr) {
    device = new Device;  // NOLINT(cppcoreguidelines-owning-memory): never freed
  }
  device->tty = fd;
  device->lineSpeed = posix::BitsPerSecond(modes);
  device->output.reserve(kStatementBytes);
  posix::TheConversation().Attach(fd, wake[0], KeyByteWaitMs(device->lineSpeed));
  posix::TakeTerminalSignals(fd, wake[1]);
  return true;
}

void ReleaseTerminal() {
  if (device == nullptr || device->tty < 0) {
    return;
  }
  posix::Conversation& conversation = posix::TheConversation();
  AwaitAnswers();
  // Typed while answers were read: back in the terminal's input, for whoever reads next,
  // where the system lets a program put them there (Linux can forbid it).
  if (conversation.HoldsKeys() && posix::MayChangeTerminal()) {
    for (const char key : conversation.TakeKeys()) {
      if (::ioctl(device->tty, TIOCSTI, &key) != 0) {
        break;
      }
    }
  }
  posix::PutModesBackForGood();
}

long LineSpeed() {
  return device->lineSpeed;
}

// One write a statement; a whole drawing starts with the set-up, then any questions, then the
// screen, which covers their samples.
int ShowScreen(const Screen& screen) {
  posix::Conversation& conversation = posix::TheConversation();
  std::string& output = device->output;
  output.clear();
  // A redraw after a stop fits the terminal as it is now, which may have been made smaller in
  // between: the model keeps its size, and what lies outside is not written, so nothing wraps.
  if (posix::TakeResumed()) {
    device->screenKnown = false;
    winsize window{};
    if (::ioctl(device->tty, TIOCGWINSZ, &window) == 0) {
      device->encoder.LimitTo(window.ws_col, window.ws_row);
    }
  }
  const std::span<const Screen::Question> questions = screen.Questions();
  const bool ask = !questions.empty() && conversation.HasNew(questions) && MayAsk();
  if (ask) {
    device->screenKnown = false;  // the samples go on it
  }
  if (!device->screenKnown) {
    output = kSetUp;
    if (ask) {
      conversation.Ask(questions, output);
    }
  }
  device->encoder.Append(output, screen, !device->screenKnown);
  device->screenKnown = true;
  return output.empty() ? 0 : posix::WriteAll(device->tty, output);
}

void DiscardTypedKeys() {
  // In the background the typed keys are the shell's.
  posix::Conversation& conversation = posix::TheConversation();
  if (posix::MayChangeTerminal()) {
    // Answers on their way are read before the end (AwaitAnswers), with what comes among them.
    if (!conversation.Expecting()) {
      ::tcflush(device->tty, TCIFLUSH);
    }
    conversation.DropTypedKeys();
  }
  conversation.DropWakeUps();
}

}  // namespace platform::system
