#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for a bounded time, starting from its
# seed corpus. Any crash, sanitizer report, broken property, hang or leak fails the step and
# leaves the input that caused it under build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
build=build-fuzz  # the fuzz preset's

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake clang
# libFuzzer and the sanitizer run-times of the clang that is installed, whichever it is.
clang_major=$(clang -dumpversion | cut -d. -f1)
ci_install "libclang-rt-${clang_major}-dev"

echo "-- fuzz: the whole fuzz preset with clang ${clang_major} (${build})"
timeout 900 cmake --preset fuzz >/dev/null
timeout 900 cmake --build --preset fuzz -j "$(nproc)"

# Longest input for each target: the report reads at most a file's first 600 bytes here.
declare -A max_len=([report_fuzzer]=600 [screen_fuzzer]=512 [name_fuzzer]=1024)

rm -rf "$build/artifacts" "$build/corpus" "$build/logs"
mkdir -p "$build/artifacts" "$build/logs"
declare -A pids=()
for target in report_fuzzer screen_fuzzer name_fuzzer; do
  # New inputs go to a scratch corpus in the build tree; the checked-in seeds stay as they are.
  mkdir -p "$build/corpus/$target"
  echo "-- fuzz: $target for ${seconds} s"
  timeout --kill-after=10 $((seconds + 120)) "$build/fuzz/$target" \
    -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in report_fuzzer screen_fuzzer name_fuzzer; do
  status=0
  wait "${pids[$target]}" || status=$?
  if [ "$status" -eq 0 ]; then
    # No such line is no failure here: the count shows as "?".
    runs=$(grep -E '^stat::number_of_executed_units' "$build/logs/$target.log" | awk '{print $2}') ||
      true
    echo "-- fuzz: $target passed: ${runs:-?} inputs, no finding"
  else
    failed=1
    echo "-- fuzz: $target FAILED (status $status); the end of its log:" >&2
    tail -n 60 "$build/logs/$target.log" >&2
    for artifact in "$build/artifacts/$target-"*; do
      [ -e "$artifact" ] || continue
      echo "   input: $artifact ($(stat -c %s "$artifact") bytes); replay: $build/fuzz/$target $artifact" >&2
      head -c 640 "$artifact" | od -A d -t x1 >&2
    done
  fi
done
exit "$failed"
