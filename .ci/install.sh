#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ci_install PACKAGE...: installs the Debian packages that are not installed yet. CI runs as
# root on a fresh machine; a package already there costs nothing.
ci_install() {
  local need=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
  done
  [ ${#need[@]} -gt 0 ] || return 0
  echo "-- installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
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
