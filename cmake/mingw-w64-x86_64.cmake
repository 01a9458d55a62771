# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix), the
# POSIX thread model, so that std::thread and the C++ run-time's locks work as on Linux.
#
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BMPHEAD_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BMPHEAD_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BMPHEAD_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BMPHEAD_MINGW_PREFIX}-windres)

# Headers and libraries from the cross sysroot only; programs (wine, python, tmux) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${BMPHEAD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
