# SPDX-License-Identifier: MIT
# What the Linux cross toolchains share: Debian's cross compiler for BMPHEAD_CROSS_TRIPLET
# (g++-<triplet>, its C library in /usr/<triplet>) and qemu-user-static as the emulator that
# runs the test programs, so that ctest runs them as on the machine itself. Included by
# cmake/s390x-linux-gnu.cmake and cmake/i686-linux-gnu.cmake, which name the triplet, the
# processor and the emulator.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${BMPHEAD_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BMPHEAD_CROSS_TRIPLET}-g++)

# -L tells qemu where the target's dynamic loader and libraries are, for a program linked
# dynamically (BMPHEAD_STATIC=OFF); the tool and the unit tests are linked statically.
set(CMAKE_CROSSCOMPILING_EMULATOR ${BMPHEAD_CROSS_EMULATOR} -L /usr/${BMPHEAD_CROSS_TRIPLET})

# Headers and libraries from the cross sysroot only; programs (qemu, python, tmux) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${BMPHEAD_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
