#!/bin/sh
# SPDX-License-Identifier: MIT
# release_in_a_folder_with_a_blank.sh SOURCE_DIR WORK_DIR: the sources copied into a folder whose
# path has a blank, the release preset configured and built there (with debug information,
# which would carry the folders' names), and neither the source nor the build folder may be
# in the tool: the prefix maps hold, blank and all.
set -eu
source_dir=$1
work=$2
rm -rf "$work"
sources="$work/with a blank/bmphead"
mkdir -p "$sources"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$sources" -xf -
if ! (cd "$sources" && cmake --preset release -DCMAKE_CXX_FLAGS=-g &&
  cmake --build --preset release --target bmphead -j "$(nproc 2>/dev/null || echo 2)") \
  >"$work/log" 2>&1; then
  cat "$work/log"
  echo "release_in_a_folder_with_a_blank.sh: the release preset fails in '$sources'" >&2
  exit 1
fi
if grep -q -a -F "$work" "$sources/build-release/bmphead"; then
  echo "release_in_a_folder_with_a_blank.sh: the tool holds the path '$work'" >&2
  exit 1
fi
echo "release_in_a_folder_with_a_blank.sh: the release builds in '$sources', and its path is not in the tool"
