// SPDX-License-Identifier: MIT
// The pending I/O status, taken after the open and checked after every other I/O statement.
#include "platform/io_status.h"

#include <array>
#include <cstdio>

#include "platform/end_run.h"
#include "platform/system.h"

namespace platform {

namespace {

int ioStatus = 0;

// Apart from CheckIo, so that the check after every statement runs without the report's
// buffer on its stack, which the stack protector would guard on every call.
[[noreturn, gnu::noinline]] void EndWithFatalReport(int code, CheckSite site) {
  // Standard output is all that is left to tell; if that fails too, the status still does.
  (void)system::WriteStandardOutput(FatalIoReport(code, site));
  // A code whose low 8 bits are 0 (some Windows codes) must not end the run as a success.
  EndRun((code & 0xFF) != 0 ? code & 0xFF : 1);
}

}  // namespace

void FailIo(int code) {
  if (ioStatus == 0) {
    ioStatus = code;
  }
}

bool IoStatusPending() {
  return ioStatus != 0;
}

int TakeIoStatus() {
  const int status = ioStatus;
  ioStatus = 0;
  return status;
}

std::string FatalIoReport(int code, CheckSite site) {
  std::array<char, 64> line{};
  const int size =
      std::snprintf(line.data(), line.size(), "Runtime error %03u at %04X:%04X.\r\n",
                    static_cast<unsigned>(code) & 0xFFU, static_cast<unsigned>(site.segment),
                    static_cast<unsigned>(site.offset));
  return {line.data(), static_cast<std::size_t>(size)};
}

void CheckIo(CheckSite site) {
  if (ioStatus != 0) {
    EndWithFatalReport(ioStatus, site);
  }
}

}  // namespace platform
