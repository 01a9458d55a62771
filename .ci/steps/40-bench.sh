#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Guards the cost of a run in a terminal, as ratios to the floor program (bench/floor.c, linked
# as the tool is) measured in the same run: the sample at 80 by 25 and at 500 by 200, and long
# names outside ASCII (of "é", of CJK characters with their half for growth, and of letters with
# a mark), each in a pseudo-terminal that is the controlling terminal, with an empty
# environment. It checks instructions (callgrind), the bytes the terminal receives and peak
# memory against the targets of bench/terminal_path.py; not wall time, which a shared CI
# machine makes too noisy. Those counts do not depend on how busy the
# machine is. The run without a terminal (cron, CI, ssh without a tty) draws nothing, so it may
# cost no more than the sample's run in the 80 by 25 terminal. The full table is bench/run.sh.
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

bench_say "the terminal path: instructions, bytes and peak memory against the floor"
headless=$(bench_instructions bmphead "$BMPHEAD" "$sample")
bench_terminal_path --no-time --headless-instructions "$headless" \
  --cases sample-80x25,sample-500x200,e-acute-1000,cjk-500,cjk-1000,mark-1000 ||
  bench_fail "a target of the terminal path is missed"
bench_say "all targets met"
