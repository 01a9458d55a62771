#!/bin/sh
# SPDX-License-Identifier: MIT
# Windows programs under wine, in a private prefix of the build's own, made on first use:
#
#   wine.sh PREFIX PROGRAM [ARGUMENT...]   runs PROGRAM; the status is its own
#   wine.sh PREFIX --start HELPER          makes the prefix, waits until wine has settled, and
#                                          keeps one wine server and one desktop for the run
#   wine.sh PREFIX --stop                  ends every wine process of the prefix
#
# Wine's own messages from making, starting and stopping go to PREFIX.log. Every step is
# bounded in time.
set -eu

prefix=$1
shift
case $prefix in
/*) ;;
*) echo "wine.sh: the prefix must be an absolute path: $prefix" >&2; exit 2 ;;
esac
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Wine gives Windows programs the names of Linux files in the locale's character set: with none
# set (a minimal system, cron, a container) only ASCII names can be made or opened.
export LC_ALL=C.UTF-8
log=$prefix.log

wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64 # Debian's loader; /usr/bin/wine is a script in front of it
fi
[ -n "$wine" ] || wine=$(command -v wine)

# Once per prefix, also when tests start side by side. `wineboot -i` returns before the
# processes it starts have settled; `wineserver -w` waits for them.
make_prefix() {
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -e "$prefix/.made" ]; then
      timeout 180 wineboot -i >>"$log" 2>&1
      timeout 60 wineserver -w
      : >"$prefix/.made"
    fi
  ) 9>"$prefix.lock"
}

case ${1-} in
--start)
  make_prefix
  # A server of this run's own that stays between programs (one left by an earlier run that
  # was cut short goes first), and a desktop held by a process of its own: else the first key
  # in a test starts the desktop inside that test's terminal.
  timeout 30 wineserver -k >>"$log" 2>&1 || true
  timeout 30 wineserver -w >>"$log" 2>&1 || true
  timeout 30 wineserver -p >>"$log" 2>&1
  # The desktop is there once the helper has asked for it and left its mark on C:.
  mark=$prefix/drive_c/bmphead-desktop
  rm -f "$mark"
  setsid "$wine" "$2" hold 1800 </dev/null >>"$log" 2>&1 &
  tries=0
  until [ -e "$mark" ] || [ $tries -ge 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  [ -e "$mark" ] || { echo "wine.sh: no wine desktop after 30 s (see $log)" >&2; exit 1; }
  echo "wine.sh: $("$wine" --version 2>/dev/null) ready in $prefix"
  ;;
--stop)
  timeout 30 wineserver -k >>"$log" 2>&1 || true
  timeout 30 wineserver -w >>"$log" 2>&1 || true
  ;;
*)
  make_prefix
  exec "$wine" "$@"
  ;;
esac
