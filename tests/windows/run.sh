#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows build and its tests, as the native build's test `windows` runs them: configure
# and build the `windows` preset (build-windows/), then run its tests under wine. Exits 77
# (skipped) when the cross compiler, wine or tmux is missing, or when BMPHEAD_SKIP_WINDOWS_TESTS
# is set: CI (.ci/run) sets it for the test command, since .ci/steps/60-windows.sh builds and
# tests the Windows tree from clean anyway.
set -eu
cd "$(dirname "$0")/../.."

if [ -n "${BMPHEAD_SKIP_WINDOWS_TESTS:-}" ]; then
  echo "skipped: BMPHEAD_SKIP_WINDOWS_TESTS is set (CI runs them in .ci/steps/60-windows.sh)"
  exit 77
fi

missing=
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing g++-mingw-w64-x86-64-posix"
command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] || command -v wine >/dev/null 2>&1 ||
  missing="$missing wine"
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
if [ -n "$missing" ]; then
  echo "skipped: the Windows build needs apt-get install -y$missing"
  exit 77
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows
