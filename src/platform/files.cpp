// SPDX-License-Identifier: MIT
// Block reads of a file over the system layer: failures become the pending I/O status.
#include <span>

#include "platform/console.h"
#include "platform/io_status.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace platform {

void OpenFile(BlockFile& file, std::string_view name) {
  const int code = system::OpenForReading(name, file.handle);
  if (code != 0) {
    file.handle = -1;
    FailIo(code);
  }
}

std::size_t ReadBlock(const BlockFile& file, std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  // A pipe or a slow device may deliver the block in pieces: keep reading to the end of file.
  while (filled < buffer.size()) {
    const system::ReadResult got = system::ReadFile(file.handle, buffer.subspan(filled));
    if (got.interrupted) {
      ActOnBreak();
      continue;
    }
    if (got.error != 0) {
      FailIo(got.error);
      break;
    }
    if (got.count == 0) {
      break;
    }
    filled += got.count;
  }
  return filled;
}

void CloseFile(BlockFile& file) {
  if (file.handle < 0) {
    return;
  }
  const int code = system::CloseFile(file.handle);
  file.handle = -1;
  if (code != 0) {
    FailIo(code);
  }
}

}  // namespace platform
