// Pieces shared by the POSIX console and run-time files; not for the viewer's own code.
#pragma once

#include <csignal>
#include <cstddef>

namespace platform::posix {

// Thrown to end the run from deep inside it, so that the terminal guard still runs.
struct ProgramEnd {
  int status;
};

// Set by the interrupt key's handler; acted on at the next statement, key read or file read.
extern volatile std::sig_atomic_t breakPending;

void SetCommandLine(int argc, char** argv);

// While an I/O status is pending, output statements write nothing.
bool IoStatusPending();

// Writes everything, through short writes and interrupted calls. False on a real error.
bool WriteAll(int fd, const char* data, std::size_t size);

// The break: discards pending keys, writes "^C" and a line end, ends the run with 255.
[[noreturn]] void EndWithBreak();

}  // namespace platform::posix
