#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Guards the cost of a run in a terminal, as ratios to the floor program (bench/floor.c, linked
# as the tool is) measured in the same run: the sample at 80 by 25 and at 500 by 200 and a long
# name of CJK characters (and its half, for growth), each in a pseudo-terminal that is the
# controlling terminal, with an empty environment. It checks instructions (callgrind), the bytes
# the terminal receives and peak memory against the targets of bench/terminal_path.py; not wall
# time, which a shared CI machine makes too noisy. Those counts do not depend on how busy the
# machine is. The run without a terminal is held loosely: at most BENCH_HEADLESS_RATIO_LIMIT
# (bench/common.sh) times the baseline's instructions. The full table is bench/run.sh.
#
#   .ci/steps/40-bench.sh          builds the release tool and guards it
#   .ci/steps/40-bench.sh TOOL     guards an executable built elsewhere
set -euo pipefail
tool=${1:+$(realpath "$1")}
cd "$(dirname "$0")/../.."
source_dir=$PWD
# shellcheck source=bench/common.sh
source bench/common.sh

sample=samples/sample.bmp
limit=$BENCH_HEADLESS_RATIO_LIMIT

bench_install cmake g++ lld valgrind file binutils util-linux python3 tmux

BENCH_DIR=$(mktemp -d /tmp/bmphead-bench.XXXXXX)
trap 'rm -rf "$BENCH_DIR"' EXIT
if [ -n "$tool" ]; then
  BMPHEAD=$tool
  bench_build_references "$source_dir" "$BENCH_DIR"
else
  bench_build "$source_dir" "$BENCH_DIR/build"
fi
bench_check_outputs "$sample"

failed=0
bench_say "the terminal path: instructions, bytes and peak memory against the floor"
bench_terminal_path --no-time --cases sample-80x25,sample-500x200,cjk-500,cjk-1000 || failed=1

headless=$(bench_instructions bmphead "$BMPHEAD" "$sample")
baseline=$(bench_instructions baseline "$BASELINE" "$sample")
ratio=$(python3 -c "print(f'{$headless / $baseline:.3f}')")
bench_say "with no terminal, empty environment: bmphead $headless instructions, baseline $baseline," \
  "ratio $ratio (limit $limit)"
if python3 -c "import sys; sys.exit(0 if $headless / $baseline <= $limit else 1)"; then
  bench_say "the run without a terminal is within $limit times the baseline"
else
  bench_say "the heaviest functions of the run without a terminal:"
  callgrind_annotate "$BENCH_DIR/callgrind.bmphead" 2>/dev/null | sed -n '/file:function/,$p' | head -n 15 || true
  bench_say "FAIL: with no terminal bmphead executes $ratio times the baseline's instructions, more than $limit"
  failed=1
fi
[ "$failed" = 0 ] || bench_fail "a target of the terminal path or of the run without a terminal is missed"
bench_say "all targets met"
