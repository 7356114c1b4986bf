#!/usr/bin/env bash
# Checks a Windows build of capbridge.dll: its machine, that it exports exactly
# the names in exports.map and nothing else, undecorated, and that it depends
# only on wpcap.dll and Windows system DLLs (the C++ runtime is linked in).
# Usage: dll_check.sh OBJDUMP DLL EXPORTS_MAP EXPECTED_FORMAT (pei-i386 or pei-x86-64)
set -euo pipefail
objdump=$1 dll=$2 exports_map=$3 format=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$dll" ] || fail "$dll not found"

header=$("$objdump" -f "$dll")
grep -q "file format $format\$" <<<"$header" || fail "$dll is not $format: $header"

dump=$("$objdump" -p "$dll")

expected=$(sed -n '/global:/,/local:/p' "$exports_map" | grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;' \
  | tr -d ' \t;' | sort) || true
actual=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^[[:space:]]*$/ {t=0} t {print $NF}' <<<"$dump" | sort) || true
[ "$(wc -l <<<"$expected")" -eq 20 ] || fail "exports.map does not list twenty names"
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "exports differ from exports.map (< expected, > exported)"
fi

# Windows' own DLLs that a mingw build may call; anything else (libstdc++-6,
# libgcc_s_*, libwinpthread-1, ...) would have to ship with the library.
allowed='^(wpcap|kernel32|user32|advapi32|ole32|oleaut32|msvcrt|ws2_32|shell32|rpcrt4)\.dll$'
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
grep -qix 'wpcap.dll' <<<"$imports" || fail "does not import wpcap.dll"
while read -r name; do
  grep -qiE "$allowed" <<<"$name" || fail "imports $name, which is not a Windows system DLL"
done <<<"$imports"

echo "ok: $(basename "$dll") ($format) exports the $(wc -l <<<"$actual") names of exports.map;" \
  "imports $(tr '\n' ' ' <<<"$imports")"
