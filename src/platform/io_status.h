// SPDX-License-Identifier: MIT
// The pending I/O status that every failing operation leaves, and the fatal report that the
// check after an I/O statement writes when one is pending.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// Leaves the code as the pending status, unless one is pending already.
void FailIo(int code);
// While a status is pending, output statements write nothing.
bool IoStatusPending();

// The exact fatal I/O error report line for a code and a site.
std::string FatalIoReport(int code, CheckSite site);

}  // namespace platform
