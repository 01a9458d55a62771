#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of one whole run of bmphead, in two tables, each checked against its targets; exits
# non-zero when one of them is missed.
#
# In a terminal (bench/terminal_path.py): the sample at three sizes and long names in four
# scripts, in a pseudo-terminal that is the controlling terminal, against the least a program
# can do to put the same screen there (bench/floor.c): instructions, bytes to the terminal, peak
# memory and paint time (judged on interleaved rounds, and only outside their spread).
#
# With no terminal: the sample against the least a program can do for the same job
# (bench/baseline.c) and against file, identify and exiftool on the same file: median wall
# time (hyperfine), instructions executed (callgrind) and peak resident memory
# (/usr/bin/time -v).
#
# The baseline and the floor are linked the way the release tool is.
#
#   bench/run.sh            everything, raw results in build-bench/
#
# BENCH_RUNS sets the hyperfine runs of the fast programs (default 1000, at least 200);
# identify and exiftool take 200 runs. BENCH_PAINT_RUNS sets the paint-time runs of each
# program in each round of each terminal case (default 51), BENCH_PAINT_ROUNDS the rounds
# (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
# shellcheck source=bench/common.sh
source bench/common.sh

runs=${BENCH_RUNS:-1000}
slow_runs=200
paint_runs=${BENCH_PAINT_RUNS:-51}
paint_rounds=${BENCH_PAINT_ROUNDS:-7}
[[ $runs =~ ^[0-9]+$ ]] && [ "$runs" -ge 200 ] || bench_fail "BENCH_RUNS must be a number of at least 200"
[[ $paint_runs =~ ^[1-9][0-9]*$ ]] || bench_fail "BENCH_PAINT_RUNS must be a number of at least 1"
[[ $paint_rounds =~ ^[1-9][0-9]*$ ]] || bench_fail "BENCH_PAINT_ROUNDS must be a number of at least 1"
sample=samples/sample.bmp

bench_install hyperfine valgrind file binutils imagemagick libimage-exiftool-perl time cmake g++ lld python3 tmux

BENCH_DIR=$source_dir/build-bench
mkdir -p "$BENCH_DIR"
bench_build "$source_dir" "$BENCH_DIR/build"
bench_check_outputs "$sample"

identify=$(command -v identify) || bench_fail "identify not found"
exiftool=$(command -v exiftool) || bench_fail "exiftool not found"
file=$(command -v file) || bench_fail "file not found"
for peer in "$file" "$identify" "$exiftool"; do
  "$peer" "$sample" </dev/null >/dev/null 2>&1 || bench_fail "$peer fails on $sample"
done

names=(bmphead baseline file identify exiftool)
declare -A program=([bmphead]=$BMPHEAD [baseline]=$BASELINE [file]=$file [identify]=$identify
  [exiftool]=$exiftool)

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
command_line() { echo "$(quote "${program[$1]}") $(quote "$sample")"; }

# --- wall time: the whole hyperfine run has no terminal, so neither has any program it starts.
timing() { # timing JSON RUNS NAME...
  local json=$1 count=$2 args=()
  shift 2
  for name in "$@"; do
    args+=(-n "$name" "$(command_line "$name")")
  done
  setsid -w hyperfine -N --style basic --warmup 50 --runs "$count" --export-json "$json" "${args[@]}" \
    </dev/null >"$json.txt" 2>&1 || {
    cat "$json.txt" >&2
    bench_fail "hyperfine failed"
  }
}
bench_say "wall time: hyperfine, $runs runs of bmphead, baseline and file, $slow_runs of identify and exiftool"
timing "$BENCH_DIR/hyperfine-fast.json" "$runs" bmphead baseline file
timing "$BENCH_DIR/hyperfine-slow.json" "$slow_runs" identify exiftool

# --- instructions and peak memory
results=$BENCH_DIR/results.tsv
: >"$results"
for name in "${names[@]}"; do
  bench_say "instructions and peak memory: $name"
  instructions=$(bench_instructions "$name" "${program[$name]}" "$sample")
  peaks=()
  for _ in 1 2 3 4 5; do
    setsid -w /usr/bin/time -v -o "$BENCH_DIR/time.$name" "${program[$name]}" "$sample" \
      </dev/null >/dev/null 2>&1 || true
    peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): \([0-9]*\)$/\1/p' "$BENCH_DIR/time.$name")
    [ -n "$peak" ] || bench_fail "/usr/bin/time gave no peak memory for $name"
    peaks+=("$peak")
  done
  peak=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 3p)
  printf '%s\t%s\t%s\n' "$name" "$instructions" "$peak" >>"$results"
done

machine="$(nproc) CPUs, $(sed -n '/^model name/{s/^model name[[:space:]]*: //p;q}' /proc/cpuinfo), Linux $(uname -r)"
echo
bench_say "in a terminal: bmphead against the floor, $paint_rounds rounds of $paint_runs paint-time runs of each per case"
terminal_failed=0
rm -rf "$BENCH_DIR/terminal-path"
headless=$(awk -F '\t' '$1 == "bmphead" { print $2 }' "$results") # counted above
bench_terminal_path --runs "$paint_runs" --rounds "$paint_rounds" --headless-instructions "$headless" \
  --keep "$BENCH_DIR/terminal-path" || terminal_failed=1
echo
bench_say "with no terminal: bmphead against the baseline and its peers"
python3 bench/report.py --machine "$machine" \
  --environment "instructions with none; wall times and memory with $(env -0 | tr -cd '\0' | wc -c) variables" \
  "$results" "$BENCH_DIR/hyperfine-fast.json" "$BENCH_DIR/hyperfine-slow.json" && [ "$terminal_failed" = 0 ]
