# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Pieces shared by bench/run.sh and the CI instruction-count check: installing the tools,
# building the release tool and the baseline, running a program with no terminal, and counting
# the instructions a run executes.

bench_say() { echo "-- bench: $*"; }
bench_fail() {
  echo "bench: FAIL: $*" >&2
  exit 1
}

# bench_install PACKAGE...: installs the Debian packages that are missing.
bench_install() {
  local need=() pkg sudo=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  bench_say "installing ${need[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
}

# bench_build SOURCE_DIR BUILD_DIR: a release build of the tool as it ships, and the baseline
# linked statically. Sets BMPHEAD and BASELINE to the two executables.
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
  BASELINE=$build_dir/baseline
  cc -std=c11 -O2 -static -o "$BASELINE" "$source_dir/bench/baseline.c" ||
    bench_fail "building the static baseline failed"
  bench_say "bmphead: $(file -b "$BMPHEAD" | cut -d, -f1,4 | tr -s ' ')"
  bench_say "baseline: $(file -b "$BASELINE" | cut -d, -f1,4 | tr -s ' ')"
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

# How many instructions a run of bmphead may execute beyond the baseline's, both run with an empty
# environment: what the tool needs today plus a margin of about 1,000, so that a regression of
# that size fails on every machine. Most of each count is the C library's start-up, which scans
# the environment; with none, the difference is the tool's own work.
BENCH_EXTRA_INSTRUCTIONS_LIMIT=9800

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

# bench_terminal_bytes SAMPLE: what bmphead writes to an 80 by 25 terminal for the sample and the
# two worked examples, against each final screen's own bytes (bench/terminal_bytes.py); fails
# when one takes more than 1.15 times its own.
bench_terminal_bytes() {
  local sample=$1 dir
  dir=$BENCH_DIR/examples
  mkdir -p "$dir"
  cp "$sample" "$dir/"
  python3 - "$dir" <<'PY'
import sys
sys.path.insert(0, "tests/terminal")
import viewer_case
with open(sys.argv[1] + "/LOGO.BMP", "wb") as logo:
    logo.write(viewer_case.LOGO_HEADER)
with open(sys.argv[1] + "/TOPDOWN.BMP", "wb") as top_down:
    top_down.write(viewer_case.TOP_DOWN_HEADER)
PY
  (cd "$dir" && python3 "$OLDPWD/bench/terminal_bytes.py" --tool "$BMPHEAD" --limit 1.15 \
    "$(basename "$sample")" LOGO.BMP TOPDOWN.BMP)
}
