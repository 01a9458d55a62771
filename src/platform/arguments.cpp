// SPDX-License-Identifier: MIT
// The argument store behind ArgumentCount and Argument.
#include "platform/arguments.h"

#include "platform/platform.h"

namespace platform {

namespace {

system::CommandLine commandLine;

}  // namespace

void SetCommandLine(system::CommandLine line) {
  commandLine = line;
}

int ArgumentCount() {
  return commandLine.count;
}

std::string_view Argument(int index) {
  if (index < 1 || index > commandLine.count) {
    return {};
  }
  return commandLine.arguments[index];
}

}  // namespace platform
