#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two release builds of the same sources must give the same tool and the same .deb, byte for
# byte, and two Windows builds the same bmphead.exe and ZIP: built from two copies in folders of
# different names and lengths, one after the other, with different umasks, time zones, locales
# and numbers of jobs, and SOURCE_DATE_EPOCH from the last commit. When they differ, diffoscope
# shows where in the log, and the step fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

ci_name=reproducible

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ lld dpkg-dev file gzip g++-mingw-w64-x86-64-posix

started=$SECONDS
work=$(mktemp -d /tmp/bmphead-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The time the package records: the caller's SOURCE_DATE_EPOCH, else the last commit's, else
# (sources without git) the newest source file's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) && [ -n "$SOURCE_DATE_EPOCH" ]; then
    from="the last commit"
  else
    SOURCE_DATE_EPOCH=$(find . -path './build*' -prune -o -path ./.git -prune -o -type f -printf '%T@\n' |
      sort -n | tail -n 1 | cut -d. -f1)
    from="the newest source file"
  fi
else
  from="the environment"
fi
export SOURCE_DATE_EPOCH
step "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC'), from $from)"

# copy_sources DIR: the sources as they are in the work tree (with changes not yet committed),
# without build folders or git's own files.
copy_sources() {
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      tar -C "$source_dir" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf -
  else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$1" -xf -
  fi
}

# release NAME SOURCES JOBS: configures, builds and packages a release build of SOURCES in
# SOURCES/build-release, as the README's Install section does; the logs go to $work/NAME.log.
release() {
  local name=$1 sources=$2 jobs=$3 build=$2/build-release
  {
    (cd "$sources" && cmake --preset release -B "$build")
    cmake --build "$build" -j"$jobs"
    (cd "$build" && cpack -G DEB -B "$build/deb")
  } >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    fail "the $name build failed"
  }
}

# windows NAME SOURCES JOBS: the same for the `windows` preset without its tests, in
# SOURCES/build-windows: bmphead.exe and the ZIP, as the README's Windows section makes them.
windows() {
  local name=$1 sources=$2 jobs=$3 build=$2/build-windows
  {
    (cd "$sources" && cmake --preset windows -B "$build" -DBMPHEAD_TESTS=OFF)
    cmake --build "$build" -j"$jobs"
    (cd "$build" && cpack -G ZIP -B "$build/zip")
  } >"$work/$name-windows.log" 2>&1 || {
    cat "$work/$name-windows.log" >&2
    fail "the $name Windows build failed"
  }
}

first=$work/a
second=$work/second-build-in-a-longer-folder/bmphead-sources
copy_sources "$first"
copy_sources "$second"

step "first build in $first (umask 022, TZ=UTC, LC_ALL=C.UTF-8, $(nproc) jobs)"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 release first "$first" "$(nproc)" &&
  TZ=UTC LC_ALL=C.UTF-8 windows first "$first" "$(nproc)")
sleep 1
step "second build in $second (umask 002, TZ=XYZ-14, LC_ALL=C, 1 job)"
(umask 002 && TZ=XYZ-14 LC_ALL=C release second "$second" 1 &&
  TZ=XYZ-14 LC_ALL=C windows second "$second" 1)

different=()
for item in build-release/bmphead build-release/deb/bmphead_*.deb build-windows/bmphead.exe \
  build-windows/zip/bmphead-*-win64.zip; do
  # shellcheck disable=SC2206 # the packages' names are patterns, to be expanded in both folders
  one=($first/$item) other=($second/$item)
  { [ -f "${one[0]}" ] && [ -f "${other[0]}" ]; } || fail "a build made no $item"
  echo "   $(sha256sum "${one[0]}" | cut -c1-64)  first ${one[0]#"$first/"}"
  echo "   $(sha256sum "${other[0]}" | cut -c1-64)  second ${other[0]#"$second/"}"
  cmp -s "${one[0]}" "${other[0]}" || different+=("${one[0]}" "${other[0]}")
done

if [ ${#different[@]} -gt 0 ]; then
  # diffoscope's recommends are some 800 packages (3.8 GB, minutes to install); the minimal
  # one, with python3-debian to read the control files, looks into a .deb and an ELF file with
  # the binutils that g++ brings. So it is installed here, and only when there is something to show.
  if ! command -v diffoscope >/dev/null; then
    step "installing diffoscope to show the differences"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      diffoscope-minimal python3-debian xxd >/dev/null
  fi
  for ((i = 0; i < ${#different[@]}; i += 2)); do
    step "diffoscope ${different[i]} ${different[i + 1]}"
    diffoscope --no-progress --max-text-report-size 400000 --text - \
      "${different[i]}" "${different[i + 1]}" || true
  done
  fail "the two builds differ: $((${#different[@]} / 2)) of the files above"
fi
step "the tool, the .deb, bmphead.exe and the ZIP of the two builds are identical ($((SECONDS - started)) s)"
