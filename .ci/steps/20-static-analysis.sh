#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (checks in .clang-tidy) and cppcheck on src/, every finding an error.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-tidy

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ clang-tidy cppcheck

# Only the compile commands are needed: the flags clang-tidy sees are the build's own.
cmake --preset release -B "$build" >/dev/null
# The Windows layer is not in the native build, so not in its compile commands; cppcheck below
# checks it with the rest of src/.
sources=$(find src -name '*.cpp' -not -path 'src/platform/windows/*' | sort)

failed=0
echo "-- static analysis: clang-tidy $(clang-tidy --version | grep -o 'version [0-9.]*')"
if ! printf '%s\n' $sources | timeout 600 xargs -P "$(nproc)" -n 1 \
    clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$build/clang-tidy.log" 2>&1; then
  failed=1
fi
# Any diagnostic at all counts, even one clang-tidy itself would let pass.
if grep -qE '(warning|error):' "$build/clang-tidy.log"; then
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "clang-tidy found problems:" >&2
  cat "$build/clang-tidy.log" >&2
else
  echo "-- static analysis: clang-tidy clean on $(wc -w <<<"$sources") files"
fi

echo "-- static analysis: $(cppcheck --version)"
# Item converts implicitly on purpose, so that a statement reads Write({"Offset : ", value}).
if timeout 600 cppcheck --enable=warning,style,performance,portability --error-exitcode=1 \
    --inline-suppr --std=c++20 --language=c++ --library=posix -I src --quiet \
    --suppress=noExplicitConstructor:src/platform/platform.h src/; then
  echo "-- static analysis: cppcheck clean on src/"
else
  echo "cppcheck found problems (above)" >&2
  failed=1
fi
exit "$failed"
