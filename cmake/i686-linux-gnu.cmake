# SPDX-License-Identifier: MIT
# Cross-compiling for 32-bit x86 Linux (i686: 32-bit long, size_t and pointers) with Debian's
# g++-i686-linux-gnu; the tests run under qemu-i386-static (qemu-user-static).
#
#   cmake --preset i686         (or -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake)

set(CMAKE_SYSTEM_PROCESSOR i686)
set(BMPHEAD_CROSS_TRIPLET i686-linux-gnu)
set(BMPHEAD_CROSS_EMULATOR qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
