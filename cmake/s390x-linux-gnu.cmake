# SPDX-License-Identifier: MIT
# Cross-compiling for s390x Linux, a big-endian 64-bit machine, with Debian's g++-s390x-linux-gnu;
# the tests run under qemu-s390x-static (qemu-user-static).
#
#   cmake --preset s390x        (or -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake)

set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BMPHEAD_CROSS_TRIPLET s390x-linux-gnu)
set(BMPHEAD_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxCross.cmake)
