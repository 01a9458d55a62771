#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The big-endian and 32-bit Linux builds: s390x and i686 cross-built with Debian's compilers
# from clean build-s390x/ and build-i686/, their unit and terminal tests run under qemu-user
# (the s390x and i686 presets' workflows), then each tool run with no terminal on the worked
# examples, the sample and a set of awkward files, its status, standard output and screen rows
# compared byte for byte with a native release build's.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
machines=(s390x i686)

ci_name=cross

# shellcheck source=.ci/install.sh
source .ci/install.sh
start=$(now)
ci_install cmake g++ g++-s390x-linux-gnu g++-i686-linux-gnu qemu-user-static googletest tmux python3 \
  file
step "installed what it needs in $(since "$start")"

work=$(mktemp -d /tmp/bmphead-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- the native tool the rows are compared with
start=$(now)
native=$work/native
(cmake --preset release -B "$native" && cmake --build "$native" --target bmphead -j "$(nproc)") \
  >"$work/native.log" 2>&1 || {
  cat "$work/native.log" >&2
  fail "the native release build failed"
}
step "built the native release tool in $(since "$start")"

# --- each cross build and its tests under the emulator
for machine in "${machines[@]}"; do
  start=$(now)
  rm -rf "build-$machine"
  timeout 1200 cmake --workflow --preset "$machine" >"$work/$machine.log" 2>&1 || {
    cat "$work/$machine.log" >&2
    fail "$machine: the build or its tests under qemu failed"
  }
  passed=$(grep -E '^[0-9]+% tests passed' "$work/$machine.log") ||
    fail "$machine: the workflow's log has no line of tests passed"
  echo "   $machine: $passed"
  file -b "build-$machine/bmphead" | cut -d, -f1-2 | sed "s/^/   $machine: bmphead is /"
  step "$machine: built, unit and terminal tests passed under qemu in $(since "$start")"
done

# --- the files: the worked examples and the sample, an all-FF header, a file cut short in the
# information header, every byte different (a byte read from the wrong place shows), a sparse
# file past 4 GiB, a name with wide characters and control bytes, and the early ends.
files=$work/files
mkdir -p "$files/samples"
cp samples/sample.bmp "$files/samples/"
cp tests/golden/logo.header "$files/LOGO.BMP"
cp tests/golden/topdown.header "$files/TOPDOWN.BMP"
cp tests/golden/logo.header "$files/huge.bmp"
cp tests/golden/logo.header "$files/"$'\u30d5\u30a1\u30a4\u30eb\x1b[2J\u00e9.bmp'
head -c 20 tests/golden/logo.header >"$files/short.bmp"
python3 - "$files" <<'PY'
import sys
out = sys.argv[1] + "/"
with open(out + "all-ff.bmp", "wb") as f:
    f.write(b"\xff" * 54)
with open(out + "distinct.bmp", "wb") as f:
    f.write(b"BM" + bytes(i % 256 for i in range(2, 512)))
PY
truncate -s 5G "$files/huge.bmp" # sparse: needs 64-bit file offsets on a 32-bit system
cases=(samples/sample.bmp LOGO.BMP TOPDOWN.BMP all-ff.bmp short.bmp distinct.bmp huge.bmp
  $'\u30d5\u30a1\u30a4\u30eb\x1b[2J\u00e9.bmp' "no such file.bmp" "" /proc/self/mem)

# run OUT COMMAND... ARG: the tool with no terminal (setsid: /dev/tty does not open) and nothing
# on standard input; status, standard output and the screen rows in OUT.{status,out,rows}. An
# empty ARG is no argument at all.
run() {
  local out=$1 status=0
  shift
  local arg=${*: -1}
  local command=("${@:1:$#-1}")
  [ -z "$arg" ] || command+=("$arg")
  (cd "$files" && timeout 60 setsid -w "${command[@]}" </dev/null >"$out.out" 2>"$out.rows") ||
    status=$?
  echo "$status" >"$out.status"
}

index=0
for name in "${cases[@]}"; do
  index=$((index + 1))
  run "$work/native.$index" "$native/bmphead" "$name"
done
for machine in "${machines[@]}"; do
  case $machine in
  s390x) emulator=(qemu-s390x-static) ;;
  i686) emulator=(qemu-i386-static) ;;
  esac
  index=0
  for name in "${cases[@]}"; do
    index=$((index + 1))
    run "$work/$machine.$index" "${emulator[@]}" "$source_dir/build-$machine/bmphead" "$name"
    for part in status out rows; do
      cmp -s "$work/native.$index.$part" "$work/$machine.$index.$part" || {
        diff -u <(cat -A "$work/native.$index.$part") <(cat -A "$work/$machine.$index.$part") >&2 || true
        fail "$machine: '$name': its $part differs from the native tool's (diff above)"
      }
    done
  done
  step "$machine: status, standard output and rows equal the native tool's for all ${#cases[@]} cases"
done

# The native rows themselves: the worked examples' are the shared expected screens, and the
# file past 4 GiB shows its header.
for pair in 1:sample 2:logo 3:topdown; do
  cmp -s "$work/native.${pair%%:*}.rows" "tests/golden/${pair#*:}.screen" ||
    fail "the native rows of ${pair#*:} are not tests/golden/${pair#*:}.screen"
done
cmp -s <(tail -n +4 "$work/native.7.rows") <(tail -n +4 "$work/native.2.rows") ||
  fail "the file past 4 GiB does not show its header"
step "all cross checks passed"
