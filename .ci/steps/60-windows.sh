#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows build: the cross compiler and wine installed, the `windows` preset configured and
# built from a clean build-windows/, its tests run (the import table, the hardening, manifest and
# version information, the unit tests under wine, the terminal tests in tmux;
# tests/windows/run.sh), then the ZIP built with CPack, its files checked and the .exe in it run
# under wine with no console on the sample image.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=build-windows # the windows preset's

ci_name=windows

# shellcheck source=.ci/install.sh
source .ci/install.sh
start=$(now)
ci_install cmake g++-mingw-w64-x86-64-posix wine wine64 googletest tmux python3
step "installed what it needs in $(since "$start")"

start=$(now)
rm -rf "$build"
timeout 900 sh tests/windows/run.sh
step "built and tested in $(since "$start")"

# --- the ZIP
start=$(now)
work=$(mktemp -d /tmp/bmphead-windows.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$build" && timeout 300 cpack -G ZIP -B "$work/zip" >/dev/null)
zips=("$work"/zip/bmphead-*-win64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "cpack made no single bmphead-*-win64.zip"
zip=${zips[0]}
step "built $(basename "$zip") in $(since "$start"):"
python3 -m zipfile -l "$zip"
# What the ZIP must hold: the tool, the users' README and the licence, at its top level.
expected=(bmphead.exe README.txt LICENSE.txt)
listed=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$listed" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the ZIP holds"$'\n'"$listed"$'\n'"and should hold exactly"$'\n'"$(printf '%s\n' "${expected[@]}" | sort)"
# Every field of every entry fixed (packaging/windows/write_zip.py): the entries in name order,
# each with the build's SOURCE_DATE_EPOCH as its time, a Unix file's attributes (0755 for the
# program, 0644 for the text) and no extra field, so neither the builder's uid and gid nor
# further times.
epoch=$(sed -n 's/^set(CPACK_BMPHEAD_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")
python3 - "$zip" "$epoch" <<'CHECK' || fail "the ZIP's entries are not as write_zip.py writes them"
import sys, time, zipfile
zip_path, epoch = sys.argv[1:]
entries = zipfile.ZipFile(zip_path).infolist()
wrong = []
if [entry.filename for entry in entries] != sorted(entry.filename for entry in entries):
    wrong.append("the entries are not in name order")
for entry in entries:
    mode = 0o100755 if entry.filename.endswith(".exe") else 0o100644
    if entry.create_system != 3 or entry.external_attr != mode << 16:
        wrong.append(f"{entry.filename}: attributes {entry.external_attr >> 16:o}, not {mode:o}")
    if entry.extra:
        wrong.append(f"{entry.filename}: an extra field, {entry.extra.hex()}")
    # A ZIP entry's time counts seconds in twos.
    if epoch and entry.date_time != time.gmtime(int(epoch) // 2 * 2)[:6]:
        wrong.append(f"{entry.filename}: the time {entry.date_time}, not SOURCE_DATE_EPOCH {epoch}")
for line in wrong:
    print(f"   {line}", file=sys.stderr)
sys.exit(1 if wrong else 0)
CHECK
python3 -m zipfile -e "$zip" "$work/unpacked"
for text in README.txt LICENSE.txt; do
  # Every line ended by CR LF: no bare LF, and no CR but before a LF.
  python3 -c 'import sys; t = open(sys.argv[1], "rb").read(); sys.exit(not (t.endswith(b"\r\n") and t.count(b"\n") == t.count(b"\r\n") == t.count(b"\r")))' \
    "$work/unpacked/$text" || fail "$text in the ZIP does not have CR LF line ends throughout"
done
tr -d '\r' <"$work/unpacked/LICENSE.txt" | cmp -s - LICENSE || fail "LICENSE.txt in the ZIP is not LICENSE"
sh tests/windows/imports.sh x86_64-w64-mingw32-objdump "$work/unpacked/bmphead.exe" >/dev/null ||
  fail "the .exe in the ZIP imports more than system DLLs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
sh tests/windows/pe_check.sh x86_64-w64-mingw32-objdump x86_64-w64-mingw32-windres \
  "$work/unpacked/bmphead.exe" "$version" ||
  fail "the .exe in the ZIP is not hardened, or lacks its manifest or version $version"
sections=$(x86_64-w64-mingw32-objdump -h "$work/unpacked/bmphead.exe")
! grep -q '\.debug' <<<"$sections" || fail "the .exe in the ZIP is not stripped"
step "the ZIP holds ${expected[*]}, text with CR LF; bmphead.exe is $(stat -c %s "$work/unpacked/bmphead.exe") bytes, stripped, hardened, version $version"

# --- the packaged .exe with no console, in the build's wine prefix
prefix=$source_dir/$build/wine-prefix
trap 'sh tests/windows/wine.sh "$prefix" --stop; rm -rf "$work"' EXIT
set +e
timeout 120 setsid sh tests/windows/wine.sh "$prefix" "$work/unpacked/bmphead.exe" \
  samples/sample.bmp </dev/null >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" = 0 ] || fail "bmphead.exe samples/sample.bmp: status $status"
[ ! -s "$work/out" ] || fail "bmphead.exe samples/sample.bmp wrote to standard output"
# The screen's rows, each ended with CR LF.
sed 's/$/\r/' tests/golden/sample.screen | cmp -s - "$work/err" ||
  fail "the rows on standard error are not tests/golden/sample.screen:"$'\n'"$(cat -A "$work/err")"
step "the packaged bmphead.exe shows the sample with no console"
step "all Windows checks passed"
