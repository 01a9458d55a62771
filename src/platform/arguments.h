// SPDX-License-Identifier: MIT
// The command line, kept for the run as the system layer gave it.
#pragma once

#include "platform/system.h"

namespace platform {

void SetCommandLine(system::CommandLine line);

}  // namespace platform
