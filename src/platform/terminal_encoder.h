// The bytes that draw the screen model on a VT100-compatible terminal, apart from any device.
#pragma once

#include <string>

#include "platform/screen.h"

namespace platform {

// The bytes that draw the screen on a terminal, apart from any device: an erase of the whole
// screen after a Clear or when `everything`, then each row changed since the last ForgetChanges
// (every row when `everything`), placed with CSI row;column H and ended with CSI K. The cells'
// text holds no control code, so these are the only sequences sent.
void AppendChanges(std::string& out, const Screen& screen, bool everything);
// CSI row;column H.
void AppendPlacement(std::string& out, int column, int row);

}  // namespace platform
