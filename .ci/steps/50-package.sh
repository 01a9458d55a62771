#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page, `cmake --install` and the Debian package, checked the way a user meets them:
# install under a prefix and lint the page installed there, build the .deb and check its
# licence, version and Built-Using, lintian it, install it with apt-get, check the installed
# tool's hardening (and that every function of its own that needs a stack canary or a checked
# call has it), run it with no terminal, find the page with man, remove the package and make
# sure nothing of it is left. A dynamically linked build shows the same hardening flags where
# hardening-check can see all of them.
#
# It installs into this machine, so it holds a lock of the machine's from the install to the end
# of the removal: a second run here waits for the first rather than removing its package.
#
# What a command prints is read whole before it is searched: `grep -q` ending at the first match
# would leave the command to die of SIGPIPE, which pipefail takes for a failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD

ci_name=package

# shellcheck source=.ci/install.sh
source .ci/install.sh
ci_install cmake g++ lld lintian man-db groff dpkg-dev file gzip binutils python3
# hardening-check is one Perl script in devscripts; the hundred-odd packages devscripts
# recommends (the Debian keyring among them) are not needed for it.
if ! command -v hardening-check >/dev/null; then
  echo "-- installing devscripts, without its recommends"
  ci_apt_get update -qq
  ci_apt_get install -y -qq --no-install-recommends devscripts >/dev/null
fi

work=$(mktemp -d /tmp/bmphead-package.XXXXXX)
installed_here=0
cleanup() {
  if [ "$installed_here" = 1 ] && dpkg-query -W bmphead >/dev/null 2>&1; then
    ci_apt_get remove -y -qq bmphead >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# release_build BUILD [CMAKE_OPTION...]: configures and builds a release build of its own.
release_build() {
  local build=$1
  shift
  (cd "$source_dir" && timeout 600 cmake --preset release -B "$build" "$@") \
    >"$build.configure.log" || {
    cat "$build.configure.log" >&2
    fail "configuring $build failed"
  }
  grep '^-- bmphead' "$build.configure.log" | sed 's/^/   /'
  timeout 600 cmake --build "$build" -j"$(nproc)" >/dev/null
}

# --- a release build of its own
build=$work/build
step "configuring and building a release build in $build"
release_build "$build"
static=0
grep -qE 'statically linked|static-pie linked' <<<"$(file -L "$build/bmphead")" && static=1
step "built $(file -b "$build/bmphead" | cut -d, -f1-2); static=$static"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
step "project version $version"

# --- cmake --install under a prefix
prefix=$work/prefix
step "cmake --install to $prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
[ -x "$prefix/bin/bmphead" ] || fail "cmake --install left no executable bin/bmphead"
[ -f "$prefix/share/man/man1/bmphead.1.gz" ] || [ -f "$prefix/share/man/man1/bmphead.1" ] ||
  fail "cmake --install left no share/man/man1/bmphead.1(.gz)"
grep -q ', stripped' <<<"$(file "$prefix/bin/bmphead")" || fail "cmake --install --strip left the binary unstripped"
MANPATH=$prefix/share/man man -w bmphead >/dev/null || fail "man does not find the page under $prefix"
[ -z "$(find "$prefix" -path '*lintian*')" ] || fail "cmake --install put Debian-only files under $prefix"
cmp -s packaging/copyright "$prefix/share/doc/bmphead/copyright" ||
  fail "cmake --install left no share/doc/bmphead/copyright, or another one"

# --- the manual page as installed: any warning of groff or man fails the step
installed_page=$(ls "$prefix"/share/man/man1/bmphead.1*)
step "linting the installed manual page $installed_page"
page_source() { case $installed_page in *.gz) gzip -dc "$installed_page" ;; *) cat "$installed_page" ;; esac; }
lint=$(page_source | groff -ww -z -man 2>&1) || fail "groff failed on the manual page: $lint"
[ -z "$lint" ] || fail "groff warnings on the manual page:"$'\n'"$lint"
lint=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$installed_page" 2>&1 >/dev/null) ||
  fail "man -l failed on the manual page: $lint"
[ -z "$lint" ] || fail "man -l warnings on the manual page:"$'\n'"$lint"
footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -P cat "$installed_page" 2>/dev/null | grep -v '^ *$' | tail -n 1)
echo "   footer: $footer"
grep -q "^bmphead $version " <<<"$footer" || fail "the page's footer does not name bmphead $version"

# --- the Debian package
step "building the .deb with cpack"
(cd "$build" && timeout 300 cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
debs=("$work"/deb/bmphead_*.deb)
{ [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ]; } || fail "cpack made no single bmphead_*.deb"
deb=${debs[0]}
step "built $(basename "$deb")"
control=$(dpkg-deb --field "$deb")
contents=$(dpkg-deb --contents "$deb")
echo "$control"
echo "$contents"
for field in "Package: bmphead" "Version: $version-" "Section: graphics" "Priority: optional" "Maintainer: "; do
  grep -q "^$field" <<<"$control" || fail "control file lacks '$field'"
done

# check_licence DEB: the package carries the project's copyright file, which names the licence.
check_licence() {
  local copyright
  copyright=$(dpkg-deb --fsys-tarfile "$1" | tar -xOf - ./usr/share/doc/bmphead/copyright) ||
    fail "$(basename "$1") has no /usr/share/doc/bmphead/copyright"
  [ "$copyright" = "$(cat packaging/copyright)" ] || fail "the copyright file in $(basename "$1") is not packaging/copyright"
  grep -qx 'License: Expat' <<<"$copyright" || fail "the copyright file names no Expat licence"
  step "the licence in $(basename "$1"), /usr/share/doc/bmphead/copyright:"
  sed -n '1,/^License: Expat$/p' <<<"$copyright" | sed 's/^/   /'
  echo "   (and the licence's full text)"
}
check_licence "$deb"

if [ "$static" = 1 ]; then
  ! grep -q '^Depends:' <<<"$control" || fail "a static build should depend on nothing"
  grep -q './usr/share/lintian/overrides/bmphead$' <<<"$contents" ||
    fail "a static build needs its lintian override"
  # Built-Using names the exact C library and compiler run-time the tool was linked with.
  gcc_major=$(g++ -dumpversion | cut -d. -f1)
  glibc=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libc6-dev)
  gcc=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "libstdc++-$gcc_major-dev")
  built_using=$(sed -n 's/^Built-Using: //p' <<<"$control")
  step "Built-Using: $built_using"
  [ "$built_using" = "$(printf '%s\n' "$gcc" "$glibc" | sort | paste -sd, | sed 's/,/, /g')" ] ||
    fail "Built-Using should name $glibc and $gcc"
else
  grep -q '^Depends: .*libc6' <<<"$control" || fail "a dynamic build should depend on libc6"
  ! grep -q '^Built-Using:' <<<"$control" || fail "a dynamic build carries no library, so no Built-Using"
fi

# lintian_check DEB WHAT: lintian's findings shown, an error fails the step.
lintian_check() {
  local out status
  set +e
  out=$(timeout 300 lintian --display-info --fail-on error "$1" 2>&1)
  status=$?
  set -e
  # Lintian warns that it runs as root; that line says nothing about the package.
  grep -v '^running with root privileges' <<<"$out" || true
  [ "$status" = 0 ] || fail "lintian reports errors on $2 (status $status)"
  ! grep -q '^E: ' <<<"$out" || fail "lintian reports errors on $2"
}

step "lintian (errors fail, warnings are shown)"
lintian_check "$deb" "the package"
# The overrides the package carries, with their reasons; shown apart, since showing them makes
# lintian count the overridden tags in its exit status.
timeout 300 lintian --show-overrides "$deb" 2>/dev/null | grep '^[ON]: ' || true

# --- install it, as a user would, with apt-get (which waits for the package lock)
lock=/run/lock/bmphead-ci-package.lock
exec 8>"$lock"
if ! flock -n 8; then
  step "another run installs bmphead into this machine; waiting for it (up to 30 minutes)"
  flock -w 1800 8 || fail "the package lock $lock was held for 30 minutes"
fi
if [ "$(dpkg-query -W -f='${Status}' bmphead 2>/dev/null)" = "install ok installed" ]; then
  step "removing an earlier bmphead package first"
  ci_apt_get remove -y -qq bmphead >/dev/null
fi
apt_options=()
# Minimal images often tell dpkg to drop manual pages and docs; this package's own are what
# is under test, so they are let through.
if grep -rqs '^path-exclude.*/usr/share/\(man\|doc\)' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/; then
  step "dpkg is set to drop manual pages or docs here; including this package's"
  apt_options+=(-o DPkg::Options::=--path-include=/usr/share/man/man1/bmphead.1.gz
    -o 'DPkg::Options::=--path-include=/usr/share/doc/bmphead/*')
fi
# apt reads a local package as its own user, _apt, where it can.
chmod a+rx "$work" "$work/deb"
step "apt-get install $deb"
installed_here=1
ci_apt_get install -y -qq "${apt_options[@]}" "$deb" >/dev/null
[ "$(command -v bmphead)" = /usr/bin/bmphead ] || fail "bmphead is not /usr/bin/bmphead after apt-get install"
files=$(dpkg -L bmphead)
for path in /usr/bin/bmphead /usr/share/man/man1/bmphead.1.gz /usr/share/doc/bmphead/copyright \
  /usr/share/doc/bmphead/changelog.Debian.gz; do
  grep -qx "$path" <<<"$files" || fail "the package does not own $path"
  [ -e "$path" ] || fail "$path is missing after apt-get install"
done

# --- hardening of the installed tool
# hardening-check looks for each item where a dynamically linked program shows it: PIE in the
# ELF type and its program header table entry, the stack protector and the fortified functions
# among the symbols it imports from the C library, immediate binding in the dynamic section. The
# static PIE the release build links has the ELF type, the entry and a dynamic section (of its
# own relocations) but imports nothing.
step "hardening-check /usr/bin/bmphead"
hardening=$(hardening-check /usr/bin/bmphead) || true
echo "$hardening"
grep -q 'Read-only relocations: yes' <<<"$hardening" || fail "the installed tool lacks read-only relocations"
if [ "$static" = 1 ]; then
  grep -q 'static-pie linked' <<<"$(file -L /usr/bin/bmphead)" || fail "the static release tool is not a static PIE"
  for item in 'Position Independent Executable' 'Immediate binding'; do
    grep -q "$item: yes" <<<"$hardening" || fail "hardening-check: the installed static PIE lacks '$item'"
  done
  # What the static link hides shows in the archive the tool is linked from, which holds all of
  # its code but main(): the stack protector and the fortified functions among its imports.
  libraries=("$build"/lib*.a)
  [ -f "${libraries[0]}" ] || fail "no static library of the tool's code in $build"
  step "hardening-check on ${libraries[*]}, the tool's code before the static link"
  hardening=$(hardening-check "${libraries[@]}") || true
  echo "$hardening"
  for item in 'Stack protected' 'Fortify Source functions'; do
    grep -q "$item: yes" <<<"$hardening" || fail "hardening-check: the tool's code lacks '$item'"
  done
else
  for item in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
    'Immediate binding'; do
    grep -q "$item: yes" <<<"$hardening" || fail "hardening-check: the installed tool lacks '$item'"
  done
fi
# hardening-check knows the stack-clash probes only as the loop the compiler writes for frames of
# many pages; a frame of one to a few pages gets single probes, found here in the tool's objects.
probes=$(find "$build/CMakeFiles" -path '*/CMakeScratch' -prune -o -name '*.o' -exec objdump -d --no-show-raw-insn -M intel {} + |
  grep -A1 -E 'sub +rsp,0x1000$' | grep -cE 'or +QWORD PTR \[rsp\],0x0$' || true)
step "stack-clash probes in the tool's objects: $probes"
[ "$probes" -gt 0 ] || fail "no stack-clash probe in the tool's objects; its frames of 4 KiB and more need them"
# hardening-check says yes when any one object has a canary or a checked call; here each
# function of the tool's own that needs one must have it.
protected_functions() { # protected_functions BUILD
  step "stack canaries and checked calls, function by function, in the objects of $1"
  local found
  found=$(python3 .ci/protected_functions.py "$1") ||
    fail "a function of the tool in $1 lacks its stack canary or checked call (above)"
  echo "   $found"
}
protected_functions "$build"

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
# The expected screens, and the worked example's first bytes, are the ones the unit and
# terminal tests read.
run sample samples/sample.bmp
expect sample 0 "" "$(cat tests/golden/sample.screen)"$'\n'
cp tests/golden/logo.header "$work/LOGO.BMP"
(cd "$work" && run logo LOGO.BMP)
expect logo 0 "" "$(cat tests/golden/logo.screen)"$'\n'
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
grep -q 'bmphead - show the header of a BMP image file' <<<"$(MANWIDTH=80 man -P cat bmphead 2>/dev/null)" ||
  fail "man bmphead does not render the page"

# --- remove it: nothing may be left
step "apt-get remove bmphead"
ci_apt_get remove -y -qq bmphead >/dev/null
installed_here=0
dpkg -L bmphead >/dev/null 2>&1 && fail "dpkg -L still lists files of bmphead after its removal"
status=$(dpkg-query -W -f='${Status}' bmphead 2>/dev/null || true)
[ -z "$status" ] || [[ $status == *" not-installed" ]] || fail "dpkg still knows bmphead as '$status'"
for path in $files; do
  case $path in
  */bmphead*) [ ! -e "$path" ] || fail "$path is left after its removal" ;;
  esac
done
[ ! -e /usr/share/doc/bmphead ] || fail "/usr/share/doc/bmphead is left after its removal"
command -v bmphead >/dev/null && fail "bmphead is still on PATH after its removal"
man -w bmphead >/dev/null 2>&1 && fail "man still finds bmphead after its removal"

# --- the same flags in a dynamically linked build, where hardening-check sees them all
if [ "$static" = 1 ]; then
  dynamic=$work/build-dynamic
  step "configuring and building a dynamically linked release build in $dynamic"
  release_build "$dynamic" -DBMPHEAD_STATIC=OFF
  cmake --install "$dynamic" --prefix "$dynamic/prefix" --strip >/dev/null
  step "hardening-check on the dynamically linked tool"
  hardening=$(hardening-check "$dynamic/prefix/bin/bmphead") || true
  echo "$hardening"
  for item in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
    'Read-only relocations' 'Immediate binding'; do
    grep -q "$item: yes" <<<"$hardening" || fail "hardening-check: the dynamic build lacks '$item'"
  done
  protected_functions "$dynamic"
  (cd "$dynamic" && timeout 300 cpack -G DEB -B "$dynamic/deb" >"$dynamic.cpack.log" 2>&1) || {
    cat "$dynamic.cpack.log" >&2
    fail "cpack failed on the dynamic build"
  }
  dynamic_deb=$(ls "$dynamic"/deb/bmphead_*.deb)
  check_licence "$dynamic_deb"
  step "lintian on the dynamically linked package (errors fail)"
  lintian_check "$dynamic_deb" "the dynamic package"
fi

step "all package checks passed"
