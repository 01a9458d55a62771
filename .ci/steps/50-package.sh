#!/usr/bin/env bash
# The manual page, `cmake --install` and the Debian package, checked the way a user meets them:
# lint the page, install under a prefix, build the .deb, lintian it, install it with dpkg, run
# the installed tool with no terminal, find the page with man, remove the package and make sure
# nothing of it is left.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

step() { echo "-- package: $*"; }
fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ lintian man-db groff dpkg-dev file gzip

work=$(mktemp -d /tmp/bmphead-package.XXXXXX)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ] && dpkg-query -W bmphead >/dev/null 2>&1; then
    dpkg -r bmphead >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- the manual page: any warning of groff or man fails the step
step "linting man/bmphead.1"
lint=$(groff -ww -z -man man/bmphead.1 2>&1) || fail "groff failed on man/bmphead.1: $lint"
[ -z "$lint" ] || fail "groff warnings on man/bmphead.1:"$'\n'"$lint"
lint=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z man/bmphead.1 2>&1 >/dev/null) ||
  fail "man -l failed on man/bmphead.1: $lint"
[ -z "$lint" ] || fail "man -l warnings on man/bmphead.1:"$'\n'"$lint"

# --- a release build of its own
build=$work/build
step "configuring and building a release build in $build"
timeout 600 cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBMPHEAD_TESTS=OFF >/dev/null
timeout 600 cmake --build "$build" -j"$(nproc)" >/dev/null
static=0
file -L "$build/bmphead" | grep -q 'statically linked' && static=1
step "built $(file -b "$build/bmphead" | cut -d, -f1-2); static=$static"

# --- cmake --install under a prefix
prefix=$work/prefix
step "cmake --install to $prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
[ -x "$prefix/bin/bmphead" ] || fail "cmake --install left no executable bin/bmphead"
[ -f "$prefix/share/man/man1/bmphead.1.gz" ] || [ -f "$prefix/share/man/man1/bmphead.1" ] ||
  fail "cmake --install left no share/man/man1/bmphead.1(.gz)"
file "$prefix/bin/bmphead" | grep -q ', stripped' || fail "cmake --install --strip left the binary unstripped"
MANPATH=$prefix/share/man man -w bmphead >/dev/null || fail "man does not find the page under $prefix"
find "$prefix" -path '*lintian*' | grep -q . && fail "cmake --install put Debian-only files under $prefix"

# --- the Debian package
step "building the .deb with cpack"
(cd "$build" && timeout 300 cpack -G DEB -B "$work/deb" >/dev/null)
debs=("$work"/deb/bmphead_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single bmphead_*.deb"
deb=${debs[0]}
step "built $(basename "$deb")"
dpkg-deb --field "$deb"
dpkg-deb --contents "$deb"

control=$(dpkg-deb --field "$deb")
for field in "Package: bmphead" "Section: graphics" "Priority: optional" "Maintainer: "; do
  grep -q "^$field" <<<"$control" || fail "control file lacks '$field'"
done
if [ "$static" = 1 ]; then
  ! grep -q '^Depends:' <<<"$control" || fail "a static build should depend on nothing"
  dpkg-deb --contents "$deb" | grep -q './usr/share/lintian/overrides/bmphead$' ||
    fail "a static build needs its lintian override"
else
  grep -q '^Depends: .*libc6' <<<"$control" || fail "a dynamic build should depend on libc6"
fi

step "lintian (errors fail, warnings are shown)"
# Lintian warns that it runs as root; that line says nothing about the package.
set +e
lintian_out=$(timeout 300 lintian --display-info --fail-on error "$deb" 2>&1)
lintian_status=$?
set -e
grep -v '^running with root privileges' <<<"$lintian_out" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors (status $lintian_status)"
grep -q '^E: ' <<<"$lintian_out" && fail "lintian reports errors"
# The overrides the package carries, with their reasons; shown apart, since showing them makes
# lintian count the overridden tags in its exit status.
timeout 300 lintian --show-overrides "$deb" 2>/dev/null | grep '^[ON]: ' || true

# --- install it
if dpkg-query -W -f='${Status}' bmphead 2>/dev/null | grep -q "install ok installed"; then
  step "removing an earlier bmphead package first"
  dpkg -r bmphead >/dev/null
fi
dpkg_options=()
# Minimal images often tell dpkg to drop manual pages and docs; this package's own are what
# is under test, so they are let through.
if grep -rqs '^path-exclude.*/usr/share/\(man\|doc\)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/; then
  step "dpkg is set to drop manual pages or docs here; including this package's"
  dpkg_options+=(--path-include=/usr/share/man/man1/bmphead.1.gz --path-include='/usr/share/doc/bmphead/*')
fi
step "dpkg -i"
installed_here=1
dpkg "${dpkg_options[@]}" -i "$deb"
[ "$(command -v bmphead)" = /usr/bin/bmphead ] || fail "bmphead is not /usr/bin/bmphead after dpkg -i"
files=$(dpkg -L bmphead)
for path in /usr/bin/bmphead /usr/share/man/man1/bmphead.1.gz /usr/share/doc/bmphead/copyright \
  /usr/share/doc/bmphead/changelog.Debian.gz; do
  grep -qx "$path" <<<"$files" || fail "the package does not own $path"
  [ -e "$path" ] || fail "$path is missing after dpkg -i"
done

# --- the installed tool with no terminal: setsid leaves it without a controlling terminal,
# so /dev/tty does not open and the screen rows come out on standard error.
run() { # run NAME ARGS...: the tool's status, stdout and stderr in $work/NAME.{status,out,err}
  local name=$1
  shift
  set +e
  timeout 10 setsid -w /usr/bin/bmphead "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
  set -e
}
expect() { # expect NAME STATUS STDOUT STDERR
  local name=$1
  [ "$(cat "$work/$name.status")" = "$2" ] || fail "$name: status $(cat "$work/$name.status"), expected $2"
  [ "$(cat "$work/$name.out")" = "$3" ] || fail "$name: standard output differs:"$'\n'"$(cat -A "$work/$name.out")"
  diff -u <(printf '%s' "$4") "$work/$name.err" ||
    fail "$name: the screen rows on standard error differ from the expected ones (diff above)"
  echo "   $name: status $2, output as expected"
}

step "running /usr/bin/bmphead with no terminal"
run sample samples/sample.bmp
expect sample 0 "" "
                       BitMaP File : \"samples/sample.bmp\"

************* BitMaP Header **************
File Type : BMP
File Size = 3126 Bytes
Offset : 1078
******************************************
*********** BitMaP Information ***********
Byte In Header = 40 Bytes Currently
Width of Bitmap  = 64 Pixels
Height of Bitmap = 32 Pixels
Number of Colour Planes = 1
Number of Bits Per Pixel = 8
Type of Compression : 0 ==> No Compression
Size of Image = 2048 Bytes
Horizontal Resolution = 2835 Pixels/meter
Vertical Resolution   = 2835 Pixels/meter
Colour Used By BitMaP = 256 Colour
******************************************
"
run no-argument
expect no-argument 0 "" ""
run missing "$work/no such file.bmp"
expect missing 0 "" "The File Doesn't Valid
"
run failing-read /proc/self/mem
expect failing-read 5 "$(printf 'Runtime error 005 at 0001:0070.\r')" "
                         BitMaP File : \"/proc/self/mem\"
"

# --- the manual page as installed
step "man -w bmphead"
page=$(man -w bmphead) || fail "man -w does not find bmphead"
echo "   $page"
[ "$page" = /usr/share/man/man1/bmphead.1.gz ] || fail "man -w found $page, not the package's page"
MANWIDTH=80 man -P cat bmphead 2>/dev/null | grep -q 'bmphead - show the header of a BMP image file' ||
  fail "man bmphead does not render the page"

# --- remove it: nothing may be left
step "dpkg -r bmphead"
dpkg -r bmphead
installed_here=0
dpkg -L bmphead >/dev/null 2>&1 && fail "dpkg -L still lists files of bmphead after dpkg -r"
status=$(dpkg-query -W -f='${Status}' bmphead 2>/dev/null || true)
[ -z "$status" ] || [[ $status == *" not-installed" ]] || fail "dpkg still knows bmphead as '$status'"
for path in $files; do
  case $path in
  */bmphead* | */bmphead.1.gz) [ ! -e "$path" ] || fail "$path is left after dpkg -r" ;;
  esac
done
[ ! -e /usr/share/doc/bmphead ] || fail "/usr/share/doc/bmphead is left after dpkg -r"
command -v bmphead >/dev/null && fail "bmphead is still on PATH after dpkg -r"
man -w bmphead >/dev/null 2>&1 && fail "man still finds bmphead after dpkg -r"

step "all package checks passed"
