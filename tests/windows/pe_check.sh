#!/bin/sh
# SPDX-License-Identifier: MIT
# pe_check.sh OBJDUMP WINDRES PROGRAM.exe VERSION: fails unless the program is the release a
# Windows user takes: ASLR, high-entropy ASLR and NX on in its DLL characteristics; a .rsrc
# section whose manifest makes it long-path aware, run as the invoker, and names Windows 7 to 11;
# and version information with VERSION (from project()), the product name, the developers and
# the MIT licence, as windres reads them back.
set -eu
objdump=$1
windres=$2
program=$3
version=$4
status=0
fail() {
  echo "pe_check.sh: $program: $*" >&2
  status=1
}

headers=$("$objdump" -p "$program")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  printf '%s\n' "$headers" | grep -qx "[[:space:]]*$flag" || fail "no $flag in its DLL characteristics"
done
"$objdump" -h "$program" | grep -q '[[:space:]]\.rsrc[[:space:]]' || fail "no .rsrc section"

resources=$("$windres" -i "$program" -O rc) || { fail "windres cannot read its resources"; exit 1; }
has() { # has WHAT TEXT: TEXT, fixed, is in the resources
  printf '%s\n' "$resources" | grep -qF -- "$2" || fail "$1 missing: $2"
}
has "the manifest's long path setting" '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>'
has "the manifest's execution level" '<requestedExecutionLevel level=""asInvoker""'
has "Windows 7 in the manifest" '<supportedOS Id=""{35138b9a-5d96-4fbd-8e2d-a2440225f93a}""/>'
has "Windows 8 in the manifest" '<supportedOS Id=""{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}""/>'
has "Windows 8.1 in the manifest" '<supportedOS Id=""{1f676c76-80e1-4239-95bb-83d0f6d0da78}""/>'
has "Windows 10 and 11 in the manifest" '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>'
numbers=$(printf '%s' "$version" | sed 's/\./, /g')
has "the file version" "FILEVERSION $numbers, 0"
has "the product version" "PRODUCTVERSION $numbers, 0"
has "the file version string" "VALUE \"FileVersion\", \"$version\""
has "the product version string" "VALUE \"ProductVersion\", \"$version\""
has "the product name" 'VALUE "ProductName", "bmphead"'
has "the developers" 'VALUE "CompanyName", "the bmphead developers"'
# A year or a range of years, as LICENSE may have it.
printf '%s\n' "$resources" |
  grep -qE 'VALUE "LegalCopyright", "Copyright \(c\) [0-9]{4}(-[0-9]{4})? the bmphead developers, under the MIT licence"' ||
  fail "no copyright line with the MIT licence"
[ $status = 0 ] && echo "pe_check.sh: $program: hardened, with its manifest and version $version"
exit $status
