#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ci_install PACKAGE...: installs the Debian packages that are not installed yet. CI runs as
# root on a fresh machine; a package already there costs nothing.
ci_install() {
  local need=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) || true
    [ "$status" = "install ok installed" ] || need+=("$pkg")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "-- installing ${need[*]}"
  ci_apt_get update -qq
  ci_apt_get install -y -qq "${need[@]}" >/dev/null
}

# ci_apt_get ARGUMENT...: apt-get (through sudo when not root), waiting up to ten minutes for the
# package system's locks, which another apt or dpkg may hold (a fresh machine's daily apt jobs
# do): dpkg's lock by apt's own wait, the package lists' and the downloads' by trying again.
ci_apt_get() {
  local sudo=() errors status tries=0
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  errors=$(mktemp)
  while :; do
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" \
      2>"$errors" || status=$?
    if [ "$status" != 0 ] && grep -q '^E: Could not get lock' "$errors" && [ $tries -lt 120 ]; then
      [ $tries != 0 ] || echo "-- waiting for the package lock: $(grep '^E: Could not get lock' "$errors")"
      tries=$((tries + 1))
      sleep 5
      continue
    fi
    cat "$errors" >&2
    rm -f "$errors"
    return "$status"
  done
}

# What every step says: step MESSAGE, fail MESSAGE (to standard error, then exit 1), each led by
# the step's name in ci_name; and since START, the time from START (now) to now.
ci_name=${ci_name:-ci}
step() { echo "-- $ci_name: $*"; }
fail() {
  echo "$ci_name: FAIL: $*" >&2
  exit 1
}
now() { date +%s%N; }
since() {
  local tenths=$((($(now) - $1) / 100000000))
  echo "$((tenths / 10)).$((tenths % 10)) s"
}
