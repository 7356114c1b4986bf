#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Checks a Windows build of capbridge-extcap.exe: its machine, and that it
# depends only on capbridge.dll, wpcap.dll and Windows system DLLs (the C++
# runtime is linked in), so it runs from Wireshark's extcap folder beside
# capbridge.dll with nothing else.
# Usage: extcap_exe_check.sh OBJDUMP EXE EXPECTED_FORMAT (pei-i386 or pei-x86-64)
set -euo pipefail
objdump=$1 exe=$2 format=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "$exe not found"
"$objdump" -f "$exe" | grep -q "file format $format\$" || fail "$exe is not $format"
imports=$("$objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
for needed in capbridge.dll wpcap.dll; do
  grep -qix "$needed" <<<"$imports" || fail "does not import $needed"
done
allowed='^(capbridge|wpcap|kernel32|user32|advapi32|ole32|msvcrt|ws2_32)\.dll$'
while read -r name; do
  grep -qiE "$allowed" <<<"$name" || fail "imports $name, which would have to ship with the program"
done <<<"$imports"
echo "ok: $(basename "$exe") ($format) imports $(tr '\n' ' ' <<<"$imports")"
