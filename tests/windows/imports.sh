#!/bin/sh
# SPDX-License-Identifier: MIT
# imports.sh OBJDUMP PROGRAM.exe: fails unless every DLL the program imports is one that every
# 64-bit Windows has: the C run-time (msvcrt.dll, or the universal one's api-ms-win-crt-*),
# KERNEL32.dll and the api-ms-win-core-* sets it forwards to. A libstdc++, libgcc or
# winpthread DLL here means the static link was lost.
set -eu
objdump=$1
program=$2
dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || { echo "imports.sh: no import table in $program" >&2; exit 1; }
status=0
for dll in $dlls; do
  case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
  kernel32.dll | msvcrt.dll | api-ms-win-crt-*.dll | api-ms-win-core-*.dll) echo "allowed: $dll" ;;
  *) echo "not allowed: $dll" >&2; status=1 ;;
  esac
done
exit $status
