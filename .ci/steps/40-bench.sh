#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Guards the cost of a run: bmphead on the sample image, with no terminal and an empty
# environment, may execute at most BENCH_EXTRA_INSTRUCTIONS_LIMIT (bench/common.sh) instructions
# more than the minimal baseline program (bench/baseline.c). Instruction counts from callgrind do
# not depend on how busy the machine is, so the check is repeatable; the full table with wall
# times is bench/run.sh. It also checks what a run writes to a terminal against the final
# screen's own bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
# shellcheck source=bench/common.sh
source bench/common.sh

sample=samples/sample.bmp
limit=$BENCH_EXTRA_INSTRUCTIONS_LIMIT

bench_install cmake g++ valgrind file util-linux python3

BENCH_DIR=$(mktemp -d /tmp/bmphead-bench.XXXXXX)
trap 'rm -rf "$BENCH_DIR"' EXIT
bench_build "$source_dir" "$BENCH_DIR/build"
bench_check_outputs "$sample"

tool=$(bench_instructions bmphead "$BMPHEAD" "$sample")
floor=$(bench_instructions baseline "$BASELINE" "$sample")
extra=$((tool - floor))
bench_say "instructions with an empty environment: bmphead $tool, baseline $floor," \
  "bmphead beyond the baseline $extra (limit $limit)"
if [ "$extra" -gt "$limit" ]; then
  bench_say "the heaviest functions of the bmphead run:"
  callgrind_annotate "$BENCH_DIR/callgrind.bmphead" 2>/dev/null | sed -n '/file:function/,$p' | head -n 15 || true
  bench_fail "bmphead executes $extra instructions beyond the baseline, more than $limit"
fi
bench_say "instructions beyond the baseline within $limit"
bench_terminal_bytes "$sample" || bench_fail "bmphead sends more than 1.15 times a screen's own bytes"
