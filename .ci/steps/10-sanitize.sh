#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The unit and terminal tests again, with the tool and the tests built under AddressSanitizer
# and UndefinedBehaviorSanitizer; any report from either fails the test that triggered it.
set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ googletest libgtest-dev tmux python3

# A finding ends the process at once with a stack trace, and a leak counts as a finding.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "-- sanitize: configure, build and test (preset 'sanitize')"
timeout 1500 cmake --workflow --preset sanitize

# A preset that silently lost its flags would pass everything above and prove nothing.
for binary in build-sanitize/bmphead build-sanitize/tests/bmphead_unit_tests; do
  symbols=$(nm "$binary")
  if ! grep -q '__asan_init' <<<"$symbols" || ! grep -q '__ubsan_handle' <<<"$symbols"; then
    echo "sanitize: $binary is not instrumented with ASan and UBSan" >&2
    exit 1
  fi
done
echo "-- sanitize: all tests passed under ASan and UBSan"
