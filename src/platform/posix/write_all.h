// SPDX-License-Identifier: MIT
// Writing to a descriptor on POSIX, shared by the terminal and the standard streams.
#pragma once

#include <string_view>

namespace platform::posix {

// Writes every byte, through short writes and interrupted calls; 0, or errno of the failure.
int WriteAll(int fd, std::string_view bytes);

}  // namespace platform::posix
