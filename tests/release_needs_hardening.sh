#!/bin/sh
# SPDX-License-Identifier: MIT
# release_needs_hardening.sh SOURCE_DIR WORK_DIR COMPILER: the release preset, configured with a
# compiler that refuses one flag of the hardening set (-fstack-clash-protection), must fail and
# name the flag, not build a tool with less than the release promises.
set -eu
source_dir=$1
work=$2
compiler=$3
rm -rf "$work"
mkdir -p "$work"
cat >"$work/refusing-c++" <<WRAPPER
#!/bin/sh
for argument; do
  [ "\$argument" = -fstack-clash-protection ] && { echo "unknown option \$argument" >&2; exit 1; }
done
exec "$compiler" "\$@"
WRAPPER
chmod +x "$work/refusing-c++"
if (cd "$source_dir" && cmake --preset release -B "$work/build" \
  -DCMAKE_CXX_COMPILER="$work/refusing-c++") >"$work/log" 2>&1; then
  cat "$work/log"
  echo "release_needs_hardening.sh: the release configured without -fstack-clash-protection" >&2
  exit 1
fi
grep -q 'does not take -fstack-clash-protection, which a' "$work/log" || {
  cat "$work/log"
  echo "release_needs_hardening.sh: the release failed, but not for the refused flag" >&2
  exit 1
}
echo "release_needs_hardening.sh: the release preset fails when a hardening flag is refused"
