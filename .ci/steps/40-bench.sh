#!/usr/bin/env bash
# Guards the cost of a run: bmphead on the sample image, with no terminal, may execute at most
# 1.5 times the instructions of the minimal baseline program (bench/baseline.c). Instruction
# counts from callgrind do not depend on how busy the machine is, so the check is repeatable;
# the full timing table is bench/run.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
# shellcheck source=bench/common.sh
source bench/common.sh

limit=1.5
sample=samples/sample.bmp

bench_install cmake g++ valgrind file util-linux

BENCH_DIR=$(mktemp -d /tmp/bmphead-bench.XXXXXX)
trap 'rm -rf "$BENCH_DIR"' EXIT
bench_build "$source_dir" "$BENCH_DIR/build"
bench_check_outputs "$sample"

tool=$(bench_instructions bmphead "$BMPHEAD" "$sample")
floor=$(bench_instructions baseline "$BASELINE" "$sample")
ratio=$(awk -v a="$tool" -v b="$floor" 'BEGIN { printf "%.3f", a / b }')
bench_say "instructions: bmphead $tool, baseline $floor, ratio $ratio (limit $limit)"
if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
  bench_say "the heaviest functions of the bmphead run:"
  callgrind_annotate "$BENCH_DIR/callgrind.bmphead" 2>/dev/null | sed -n '/file:function/,$p' | head -n 15 || true
  bench_fail "bmphead executes $ratio times the baseline's instructions, more than $limit"
fi
bench_say "instruction count within $limit times the baseline"
