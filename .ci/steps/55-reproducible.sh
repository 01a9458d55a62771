#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two release builds of the same sources must give the same tool and the same .deb, byte for
# byte, and two Windows builds the same bmphead.exe and ZIP: built from two copies in folders of
# different names and lengths (the second's path has blanks), one after the other, by two users
# (run as root, the second is a user of its own), with different umasks, time zones, locales
# and numbers of jobs, and SOURCE_DATE_EPOCH from the last commit. When they differ, diffoscope
# shows where in the log, and the step fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

ci_name=reproducible

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ lld dpkg-dev file gzip g++-mingw-w64-x86-64-posix python3 util-linux passwd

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

# What each build does, as packaging/README.md's Install and Windows sections say: the release
# build and its .deb in SOURCES/build-release, the `windows` preset without its tests and its
# ZIP in SOURCES/build-windows.
cat >"$work/build.sh" <<'BUILD'
set -euo pipefail
sources=$1 jobs=$2
cd "$sources"
cmake --preset release -B build-release
cmake --build build-release -j"$jobs"
(cd build-release && cpack -G DEB -B "$sources/build-release/deb")
cmake --preset windows -B build-windows -DBMPHEAD_TESTS=OFF
cmake --build build-windows -j"$jobs"
(cd build-windows && cpack -G ZIP -B "$sources/build-windows/zip")
BUILD

# build NAME USER SOURCES JOBS UMASK TZ LC_ALL: build.sh run by USER with only these settings
# and SOURCE_DATE_EPOCH in its environment (and HOME, and PATH as the caller has it for the
# caller's own builds); the log in $work/NAME.log.
build() {
  local name=$1 user=$2 sources=$3 jobs=$4 mask=$5 tz=$6 locale=$7 as=() home=$HOME path=$PATH
  if [ "$user" != "$(id -un)" ]; then
    as=(setpriv --reuid="$user" --regid="$user" --init-groups)
    home=$(dirname "$sources")
    path=/usr/local/bin:/usr/bin:/bin
  fi
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  "${as[@]}" env -i HOME="$home" PATH="$path" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" TZ="$tz" \
    LC_ALL="$locale" bash -c 'umask "$1" && exec bash "$2" "$3" "$4"' build "$mask" \
    "$work/build.sh" "$sources" "$jobs" >"$work/$name.log" 2>&1 || {
    cat "$work/$name.log" >&2
    fail "the $name build failed"
  }
}

# The second build is another user's: owners of files must not reach the packages. As root (as
# in CI) that is a user of its own, made here when the machine has none; otherwise the caller.
other=$(id -un)
if [ "$(id -u)" = 0 ]; then
  other=bmphead-build
  # A user of the machine's: another run here may make it between the look and useradd.
  if ! id "$other" >/dev/null 2>&1; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
      --shell /usr/sbin/nologin "$other" || id "$other" >/dev/null 2>&1 ||
      fail "could not make the build user $other"
  fi
else
  step "not root: both builds are $other's"
fi

first=$work/a
# A longer folder, with blanks in its path.
second="$work/second build, in a longer folder/bmphead sources"
copy_sources "$first"
copy_sources "$second"
chmod a+rx "$work"
chown -R "$other:" "$(dirname "$second")"

# The second build has one job; the first at least two, also on a machine of one CPU.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
step "first build in $first ($(id -un), umask 022, TZ=UTC, LC_ALL=C.UTF-8, $jobs jobs)"
build first "$(id -un)" "$first" "$jobs" 022 UTC C.UTF-8
sleep 1
step "second build in $second ($other, umask 002, TZ=XYZ-14, LC_ALL=C, 1 job)"
build second "$other" "$second" 1 002 XYZ-14 C

different=()
for item in build-release/bmphead build-release/deb/bmphead_*.deb build-windows/bmphead.exe \
  build-windows/zip/bmphead-*-win64.zip; do
  # shellcheck disable=SC2206 # the packages' names are patterns, to be expanded in both folders
  one=("$first"/$item) two=("$second"/$item)
  { [ -f "${one[0]}" ] && [ -f "${two[0]}" ]; } || fail "a build made no $item"
  echo "   $(sha256sum "${one[0]}" | cut -c1-64)  first ${one[0]#"$first/"}"
  echo "   $(sha256sum "${two[0]}" | cut -c1-64)  second ${two[0]#"$second/"}"
  cmp -s "${one[0]}" "${two[0]}" || different+=("${one[0]}" "${two[0]}")
done

if [ ${#different[@]} -gt 0 ]; then
  # diffoscope's recommends are some 800 packages (3.8 GB, minutes to install); the minimal
  # one, with python3-debian to read the control files, looks into a .deb and an ELF file with
  # the binutils that g++ brings. So it is installed here, and only when there is something to show.
  if ! command -v diffoscope >/dev/null; then
    step "installing diffoscope to show the differences"
    ci_apt_get update -qq
    ci_apt_get install -y -qq --no-install-recommends diffoscope-minimal python3-debian xxd >/dev/null
  fi
  for ((i = 0; i < ${#different[@]}; i += 2)); do
    step "diffoscope ${different[i]} ${different[i + 1]}"
    diffoscope --no-progress --max-text-report-size 400000 --text - \
      "${different[i]}" "${different[i + 1]}" || true
  done
  fail "the two builds differ: $((${#different[@]} / 2)) of the files above"
fi
step "the tool, the .deb, bmphead.exe and the ZIP of the two builds are identical ($((SECONDS - started)) s)"
