// SPDX-License-Identifier: MIT
// The terminal on POSIX: /dev/tty, the screen drawn on it, and key bytes read with a timeout
// and a wake-up. Its modes and the signals that must put them back are in signals.cpp.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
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

// VT100 sequences, as every terminal emulator and the Linux console take them. Before the
// whole screen is drawn (at first, after a resume), and before samples are measured, what an
// earlier program may have left that moves where text lands or hides it: the scroll region
// back to the whole screen (which homes the cursor), insert mode off, origin mode off and no
// left and right margins (DEC modes 6 and 69), ASCII as G0 and G0 shifted in (a line-drawing
// set, as `cat` of a binary file leaves it, turns letters into lines), and blinking and
// concealed text off, the colours left as they are.
constexpr std::string_view kSetUp = "\x1b[r\x1b[4l\x1b[?6;69l\x1b(B\x0f\x1b[25;28m";

// Keys that came while the tool waited for the terminal's answers, for the key wait.
std::string typedAhead;
std::size_t typedTaken = 0;

void ForgetTypedAhead() {
  typedAhead.clear();
  typedTaken = 0;
}
// Answers asked for that have not come; one that comes later is no key.
int unanswered = 0;
// Long enough for a terminal at the other end of a slow link; one that does not answer at all
// costs the run this once.
constexpr int kAnswersWaitMs = 500;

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

// One write a statement; a whole draw starts with the set-up, then a placement.
int ShowScreen(const Screen& screen, bool everything) {
  std::string& output = drawing->output;
  output.clear();
  if (everything || !shownOnce) {
    if (!shownOnce) {
      output.reserve(kStatementBytes);  // once, not growing in steps through the first ones
    }
    output = kSetUp;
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
  if (typedTaken < typedAhead.size()) {
    byte = static_cast<unsigned char>(typedAhead[typedTaken++]);
    return KeyWait::kByte;
  }
  const KeyWait wait = posix::ReadByte(keys, wakeReader, byte, timeoutMs, error);
  if (wait != KeyWait::kByte || byte != posix::kEscape || unanswered == 0) {
    return wait;
  }
  // Perhaps an answer that came too late: taken whole, it is no key; anything else is.
  ForgetTypedAhead();  // all of it taken already
  if (posix::TakeLateAnswer(keys, wakeReader, typedAhead)) {
    --unanswered;
    return KeyWait::kNothing;
  }
  byte = static_cast<unsigned char>(typedAhead[typedTaken++]);
  return KeyWait::kByte;
}

bool MeasureColumns(std::span<const std::string_view> samples, std::span<int> columns) {
  std::fill(columns.begin(), columns.end(), -1);
  // Not in the background, where the answers would be read as the shell's keys; nor with keys
  // waiting, which would have to be read before the answers, though what follows the key that
  // ends the wait is the shell's; nor with a break pending, whose discarding of typed keys
  // would leave the answers to the shell.
  int waiting = 0;
  if (samples.empty() || BreakPending() || !posix::OwnsTerminal() ||
      typedTaken < typedAhead.size() || ::ioctl(keys, FIONREAD, &waiting) != 0 || waiting > 0) {
    return false;
  }
  std::string questions(kSetUp);
  for (const std::string_view sample : samples) {
    questions.append("\x1b[H").append(sample).append("\x1b[6n");
  }
  if (posix::WriteAll(tty, questions) != 0) {
    return true;  // the next statement's write fails as well, and says so
  }
  ForgetTypedAhead();  // all of it taken already, or there would be no question
  unanswered += posix::TakeAnswers(keys, wakeReader, columns, kAnswersWaitMs, typedAhead);
  return true;
}

void DiscardTypedKeys() {
  // In the background the typed keys are the shell's.
  if (posix::OwnsTerminal()) {
    ::tcflush(tty, TCIFLUSH);
    ForgetTypedAhead();
  }
  posix::Drain(wakeReader);
}

}  // namespace platform::system

namespace platform::posix {

namespace {

// Reads the rest of the answer `reader` has begun, each byte within kAnswerByteMs; true when it
// came whole. Else what was read is appended to `typed`.
bool FinishAnswer(AnswerReader& reader, int fd, int wakeFd, std::string& typed, int& column) {
  while (reader.Pending()) {
    unsigned char byte = 0;
    int error = 0;
    if (ReadByte(fd, wakeFd, byte, kAnswerByteMs, error) != system::KeyWait::kByte) {
      break;
    }
    if (reader.Take(byte, typed, column)) {
      return true;
    }
  }
  reader.GiveBack(typed);
  return false;
}

}  // namespace

bool AnswerReader::Take(unsigned char byte, std::string& typed, int& column) {
  const auto isDigit = [](unsigned char each) { return each >= '0' && each <= '9'; };
  const std::size_t at = pending_.size();
  // ESC [ row ; column R, each number one to four digits
  bool fits = false;
  if (at == 0) {
    fits = byte == kEscape;
  } else if (at == 1) {
    fits = byte == '[';
  } else if (isDigit(byte)) {
    fits = (separator_ == 0 ? at - 2 : at - separator_ - 1) < 4;
  } else if (byte == ';') {
    fits = separator_ == 0 && at > 2;
    separator_ = fits ? at : separator_;
  } else if (byte == 'R') {
    fits = separator_ != 0 && at > separator_ + 1;
  }
  if (!fits) {
    // Not an answer: what was taken for one is typed text, and this byte may start one.
    const bool restart = at != 0;
    typed.append(pending_);
    pending_.clear();
    separator_ = 0;
    if (restart) {
      return Take(byte, typed, column);
    }
    typed.push_back(static_cast<char>(byte));
    return false;
  }
  pending_.push_back(static_cast<char>(byte));
  if (byte != 'R') {
    return false;
  }
  const std::string_view answer(pending_);
  const std::string_view row = answer.substr(2, separator_ - 2);
  const std::string_view where = answer.substr(separator_ + 1, answer.size() - separator_ - 2);
  int number = 0;
  std::from_chars(where.data(), where.data() + where.size(), number);  // all digits, see above
  column = row == "1" ? number - 1 : system::kOtherRow;
  pending_.clear();
  separator_ = 0;
  return true;
}

int TakeAnswers(int fd, int wakeFd, std::span<int> columns, int waitMs, std::string& typed) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  AnswerReader reader;
  std::size_t answered = 0;
  int column = 0;
  // A break does not end the wait: it discards typed keys, and the answers with them only if
  // they have come.
  while (answered < columns.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    unsigned char byte = 0;
    int error = 0;
    const system::KeyWait wait = ReadByte(fd, wakeFd, byte, static_cast<int>(left), error);
    if (wait == system::KeyWait::kGone) {
      break;
    }
    if (wait == system::KeyWait::kByte && reader.Take(byte, typed, column)) {
      columns[answered++] = column;
    }
  }
  // An answer the time cut in two is still no key.
  if (reader.Pending() && FinishAnswer(reader, fd, wakeFd, typed, column)) {
    columns[answered++] = column;
  }
  return static_cast<int>(columns.size() - answered);
}

bool TakeLateAnswer(int fd, int wakeFd, std::string& typed) {
  AnswerReader reader;
  int column = 0;
  reader.Take(kEscape, typed, column);
  return FinishAnswer(reader, fd, wakeFd, typed, column);
}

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
