# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Pieces shared by bench/run.sh and the CI guard (.ci/steps/40-bench.sh): installing the tools,
# building the release tool and the two reference programs, running a program with no terminal,
# counting the instructions a run executes, and the terminal-path table.

bench_say() { echo "-- bench: $*"; }
bench_fail() {
  echo "bench: FAIL: $*" >&2
  exit 1
}

# bench_install PACKAGE...: installs the Debian packages that are missing (through sudo when not
# root), as CI does, waiting for the package locks.
# shellcheck source=.ci/install.sh
source "$(dirname "${BASH_SOURCE[0]}")/../.ci/install.sh"
bench_install() {
  ci_install "$@"
}

# bench_reference_flags TOOL: the C compiler's link flags that link a program the way TOOL is
# linked (a static PIE by lld or GNU ld, with packed relative relocations or not; static; or the
# default), so that what the reference programs pay at start-up is what the tool pays.
bench_reference_flags() {
  local tool=$1 lld=0
  # Each command's output read whole: `grep -q` ending first would leave it to die of SIGPIPE,
  # which pipefail takes for no match.
  grep -q 'Linker: .*LLD' <<<"$(readelf -p .comment "$tool" 2>/dev/null)" && lld=1
  case $(file -b "$tool") in
  *static-pie\ linked*)
    echo "-fPIE -static-pie"
    [ "$lld" = 0 ] || echo "-fuse-ld=lld"
    if grep -q '(RELR)' <<<"$(readelf -d "$tool")"; then
      if [ "$lld" = 1 ]; then echo "-Wl,--pack-dyn-relocs=relr"; else echo "-Wl,-z,pack-relative-relocs"; fi
    fi
    ;;
  *statically\ linked*) echo "-static" ;;
  esac
}

# bench_build_references SOURCE_DIR DIR: the baseline (no terminal) and the floor (a terminal),
# linked the way $BMPHEAD is, as $BASELINE and $FLOOR in DIR.
bench_build_references() {
  local source_dir=$1 dir=$2 flags
  # shellcheck disable=SC2207 # one flag a word
  flags=($(bench_reference_flags "$BMPHEAD"))
  BASELINE=$dir/baseline
  FLOOR=$dir/floor
  cc -std=c11 -O2 "${flags[@]}" -o "$BASELINE" "$source_dir/bench/baseline.c" ||
    bench_fail "building the baseline failed"
  cc -std=c11 -O2 "${flags[@]}" -o "$FLOOR" "$source_dir/bench/floor.c" ||
    bench_fail "building the floor failed"
  bench_say "bmphead: $(file -b "$BMPHEAD" | cut -d, -f1,4 | tr -s ' ')"
  bench_say "baseline and floor built with: ${flags[*]:-the default link}"
}

# bench_build SOURCE_DIR BUILD_DIR: a release build of the tool as it ships, and the baseline
# and the floor linked the same way. Sets BMPHEAD, BASELINE and FLOOR to the three executables.
bench_build() {
  local source_dir=$1 build_dir=$2
  bench_say "building the release tool in $build_dir"
  (cd "$source_dir" && cmake --preset release -B "$build_dir") >"$build_dir.configure.log" 2>&1 || {
    cat "$build_dir.configure.log" >&2
    bench_fail "cmake configure failed"
  }
  cmake --build "$build_dir" --target bmphead -j"$(nproc)" >"$build_dir.build.log" 2>&1 || {
    cat "$build_dir.build.log" >&2
    bench_fail "building bmphead failed"
  }
  BMPHEAD=$build_dir/bmphead
  bench_build_references "$source_dir" "$build_dir"
}

# bench_headless PROGRAM ARGS...: runs it with no controlling terminal (setsid), nothing on
# standard input, and its two outputs in $BENCH_OUT.{out,err}.
bench_headless() {
  setsid -w "$@" </dev/null >"$BENCH_OUT.out" 2>"$BENCH_OUT.err"
}

# bench_check_outputs SAMPLE: bmphead must take the path with no terminal (the screen rows on
# standard error, nothing on standard output) and the baseline must write the same 17 lines of
# the report, so that the two do the same work.
bench_check_outputs() {
  local sample=$1 status
  if setsid -w bash -c 'exec 3<>/dev/tty' </dev/null >/dev/null 2>&1; then
    bench_fail "/dev/tty opens under setsid; the tool would not run without a terminal"
  fi
  BENCH_OUT=$BENCH_DIR/bmphead
  status=0
  bench_headless "$BMPHEAD" "$sample" || status=$?
  [ "$status" = 0 ] || bench_fail "bmphead $sample ended with status $status"
  [ ! -s "$BENCH_OUT.out" ] || bench_fail "bmphead wrote to standard output"
  grep -qx '\*\*\*\*\*\*\*\*\*\*\*\*\* BitMaP Header \*\*\*\*\*\*\*\*\*\*\*\*\*\*' "$BENCH_OUT.err" ||
    bench_fail "bmphead did not write its screen to standard error: not the path without a terminal"
  BENCH_OUT=$BENCH_DIR/baseline
  status=0
  bench_headless "$BASELINE" "$sample" || status=$?
  [ "$status" = 0 ] || bench_fail "baseline $sample ended with status $status"
  [ "$(wc -l <"$BENCH_OUT.err")" = 17 ] || bench_fail "the baseline did not write 17 lines"
  # The screen: title on row 2, an empty row 3, the report from row 4.
  diff -u <(sed -n '4,$p' "$BENCH_DIR/bmphead.err") "$BENCH_OUT.err" ||
    bench_fail "the baseline's report differs from bmphead's screen (diff above)"
  bench_say "bmphead ran with no terminal ($(wc -l <"$BENCH_DIR/bmphead.err") screen rows on standard error);" \
    "the baseline's 17 lines match its report"
}

# bench_instructions NAME PROGRAM ARGS...: prints the instructions one run executes, counted by
# callgrind from the program's first instruction to its exit. The program runs directly, with
# no terminal, no shell (timeout only waits for it) and an empty environment; its callgrind
# profile is kept as $BENCH_DIR/callgrind.NAME.
bench_instructions() {
  local name=$1 log count valgrind
  shift
  log=$BENCH_DIR/callgrind.$name.log
  valgrind=$(command -v valgrind) || bench_fail "valgrind not found"
  setsid -w timeout 600 env -i "$valgrind" --tool=callgrind --trace-children=no --log-file="$log" \
    --callgrind-out-file="$BENCH_DIR/callgrind.$name" "$@" </dev/null >/dev/null 2>&1 || true
  count=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  [ -n "$count" ] || {
    cat "$log" >&2
    bench_fail "callgrind counted nothing for $name"
  }
  echo "$count"
}

# bench_terminal_path ARGS...: the terminal-path table of $BMPHEAD against $FLOOR
# (bench/terminal_path.py, run from the source folder, takes the ARGS); its status is the table's.
bench_terminal_path() {
  python3 bench/terminal_path.py --tool "$BMPHEAD" --floor "$FLOOR" "$@"
}
