// SPDX-License-Identifier: MIT
// What the terminal sends on POSIX: key bytes read with a timeout and a wake-up, and the
// answers to the tool's questions among them, told apart by the key grammar and kept apart
// from the keys, so that none reaches the key wait or the shell.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "platform/key_sequence.h"
#include "platform/posix/internal.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform::posix {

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

// Every answer starts so; any other byte is a key's.
bool MayStartAnswer(unsigned char byte) {
  return byte == kEscape || byte == kCsi8Bit;
}

}  // namespace

void Drain(int fd) {
  std::array<char, 16> sink{};
  while (fd >= 0 && ::read(fd, sink.data(), sink.size()) > 0) {
  }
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

void Conversation::Attach(int keys, int wake, int byteWaitMs) {
  keys_ = keys;
  wake_ = wake;
  byteWaitMs_ = byteWaitMs;
}

bool Conversation::HasNew(std::span<const Screen::Question> questions) const {
  return std::any_of(questions.begin(), questions.end(), [this](const Screen::Question& each) {
    return std::find(asked_.begin(), asked_.end(), each.point) == asked_.end();
  });
}

void Conversation::Ask(std::span<const Screen::Question> questions, std::string& out) {
  bool any = false;
  for (const Screen::Question& question : questions) {
    if (std::find(asked_.begin(), asked_.end(), question.point) != asked_.end()) {
      continue;
    }
    asked_.push_back(question.point);
    out.append("\x1b[H").append(question.sample).append("\x1b[6n");
    expected_.push_back({question});
    any = true;
  }
  if (any) {
    out.append("\x1b[c");
    expected_.push_back({{}, true});
    askedAt_ = Clock::now();
    ExpectAnswers(true);
  }
}

bool Conversation::TakeAnswer(const KeySequence::Answer& answer) {
  using Form = KeySequence::Answer::Form;
  if (expected_.empty() || answer.form == Form::kNone) {
    return false;
  }
  if (answer.form == Form::kAttributes) {
    // The answers asked for before it that have not come are not coming.
    const auto closing = std::find_if(expected_.begin(), expected_.end(),
                                      [](const Expected& each) { return each.attributes; });
    if (closing == expected_.end()) {
      return false;
    }
    expected_.erase(expected_.begin(), closing + 1);
  } else {
    const Expected& next = expected_.front();
    if (next.attributes) {
      return false;  // no position is expected before the attributes: a key
    }
    const int columns = answer.row == 1 ? answer.column - 1 : -1;
    widths_.Set(next.question.point, next.question.WidthFor(columns));
    expected_.erase(expected_.begin());
  }
  if (expected_.empty()) {
    ExpectAnswers(false);
  }
  return true;
}

void Conversation::Keep(std::string_view bytes) {
  if (taken_ == typed_.size()) {
    typed_.clear();
    taken_ = 0;
  }
  typed_.append(bytes);
}

bool Conversation::TakeSequence(unsigned char first) {
  KeySequence sequence(first);
  std::string bytes(1, static_cast<char>(first));
  // A link may deliver an answer in pieces, with pauses longer than a key's bytes have: what
  // can still become one is waited for up to the bound from the questions. Until then an Esc
  // pressed alone counts only once that wait is over.
  const Clock::time_point deadline = askedAt_ + std::chrono::milliseconds(kAnswersBoundMs);
  unsigned char byte = 0;
  int error = 0;
  while (sequence.WantsMore()) {
    int waitMs = byteWaitMs_;
    if (sequence.MayBecomeAnswer()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = std::max(waitMs, static_cast<int>(left));
    }
    // Not woken by a break: a sequence begun is read to its end, or it would reach the shell.
    if (ReadByte(keys_, -1, byte, waitMs, error) != system::KeyWait::kByte) {
      break;
    }
    sequence.Take(byte);
    bytes.push_back(static_cast<char>(byte));
  }
  if (TakeAnswer(sequence.AnswerForm())) {
    return true;
  }
  Keep(bytes);
  return false;
}

system::KeyWait Conversation::TakeByte(int wake, int timeoutMs, int& error) {
  unsigned char byte = 0;
  const system::KeyWait wait = ReadByte(keys_, wake, byte, timeoutMs, error);
  if (wait != system::KeyWait::kByte) {
    return wait;
  }
  if (MayStartAnswer(byte)) {
    TakeSequence(byte);  // an answer, or the bytes of a key, kept
  } else {
    const char key = static_cast<char>(byte);
    Keep({&key, 1});
  }
  return wait;
}

system::KeyWait Conversation::NextKeyByte(unsigned char& byte, int timeoutMs, int& error) {
  while (Expecting() && !HoldsKeys()) {
    const system::KeyWait wait = TakeByte(wake_, timeoutMs, error);
    if (wait != system::KeyWait::kByte) {
      return wait;
    }
    if (!HoldsKeys() && !Expecting()) {
      return system::KeyWait::kNothing;  // the last answer: the caller draws what they changed
    }
    timeoutMs = 0;  // more answers that have come are taken with it, for one drawing
  }
  if (HoldsKeys()) {
    byte = static_cast<unsigned char>(typed_[taken_++]);
    return system::KeyWait::kByte;
  }
  return ReadByte(keys_, wake_, byte, timeoutMs, error);
}

void Conversation::Await(int boundMs) {
  const Clock::time_point deadline = askedAt_ + std::chrono::milliseconds(boundMs);
  while (Expecting()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    int error = 0;
    if (TakeByte(-1, static_cast<int>(left), error) == system::KeyWait::kGone) {
      break;
    }
  }
  // Not waited for again: the questions are all asked in one write.
  if (Expecting()) {
    expected_.clear();
    ExpectAnswers(false);
  }
}

std::string Conversation::TakeKeys() {
  std::string keys = typed_.substr(taken_);
  typed_.clear();
  taken_ = 0;
  if (!keys.empty()) {
    std::array<char, 256> more{};
    ssize_t got = 0;
    while ((got = ::read(keys_, more.data(), more.size())) > 0) {
      keys.append(more.data(), static_cast<std::size_t>(got));
    }
  }
  return keys;
}

Conversation& TheConversation() {
  static Conversation* const conversation = new Conversation;  // NOLINT: never freed
  return *conversation;
}

}  // namespace platform::posix

namespace platform::system {

KeyWait ReadKeyByte(unsigned char& byte, int timeoutMs, int& error) {
  posix::Conversation& conversation = posix::TheConversation();
  // A stop that came while answers were expected: the answers first, so that none is left
  // for the shell while the tool is stopped.
  if (posix::TakeDeferredStop()) {
    conversation.Await(posix::kAnswersBoundMs);
    posix::StopNow();
    return KeyWait::kNothing;
  }
  // In the foreground without having been continued (a shell's fg of a job that was not
  // stopped): the modes go on now, and the screen is drawn again.
  if (posix::PutModesOnInForeground()) {
    return KeyWait::kNothing;
  }
  return conversation.NextKeyByte(byte, timeoutMs, error);
}

void AwaitAnswers() {
  posix::Conversation& conversation = posix::TheConversation();
  // In the background a read would stop the tool; the answers could not have been asked for.
  if (conversation.Expecting() && posix::MayChangeTerminal()) {
    conversation.Await(posix::kAnswersBoundMs);
  }
}

const TerminalWidths& ReportedWidths() {
  return posix::TheConversation().Widths();
}

}  // namespace platform::system
