#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Checks a Windows build of a DLL: its machine, that it exports exactly the
# names in EXPORTS_MAP (EXPORT_COUNT of them) and nothing else, undecorated,
# and that it imports each DEPENDENCY and otherwise only Windows system DLLs
# (the C++ runtime is linked in). Defaults: capbridge.dll's 20 exports and
# wpcap.dll. A name the map marks "from X.Y" is expected only when
# EXPORTS_RELEASE (a Wireshark release, for the plug-in) is X.Y or later.
# Usage: [EXPORTS_RELEASE=X.Y] dll_check.sh OBJDUMP DLL EXPORTS_MAP EXPECTED_FORMAT
#                     (pei-i386 or pei-x86-64) [EXPORT_COUNT DEPENDENCY...]
set -euo pipefail
objdump=$1 dll=$2 exports_map=$3 format=$4
count=${5:-20}
dependencies=("${@:6}")
[ ${#dependencies[@]} -gt 0 ] || dependencies=(wpcap.dll)

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$dll" ] || fail "$dll not found"

header=$("$objdump" -f "$dll")
grep -q "file format $format\$" <<<"$header" || fail "$dll is not $format: $header"

dump=$("$objdump" -p "$dll")

expected=$(sed -n '/global:/,/local:/p' "$exports_map" \
  | awk -v release="${EXPORTS_RELEASE:-0.0}" '
      function number(v, p) { split(v, p, "."); return p[1] * 1000 + p[2] }
      match($0, /from [0-9]+\.[0-9]+/) && number(substr($0, RSTART + 5, RLENGTH - 5)) > number(release) { next }
      { print }' \
  | grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' \t;' | sort) || true
actual=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^[[:space:]]*$/ {t=0} t {print $NF}' <<<"$dump" | sort) || true
[ "$(wc -l <<<"$expected")" -eq "$count" ] || fail "$exports_map does not list $count names"
if [ "$expected" != "$actual" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "exports differ from exports.map (< expected, > exported)"
fi

# Windows' own DLLs that a mingw build may call; anything else (libstdc++-6,
# libgcc_s_*, libwinpthread-1, libglib-2.0-0, ...) would have to ship with it.
system='kernel32|user32|advapi32|ole32|oleaut32|msvcrt|ws2_32|shell32|rpcrt4'
own=$(IFS='|'; echo "${dependencies[*]//./\\.}")
allowed="^(${system})\\.dll\$|^(${own})\$"
imports=$(awk '/DLL Name:/ {print $3}' <<<"$dump")
for dependency in "${dependencies[@]}"; do
  grep -qix "$dependency" <<<"$imports" || fail "does not import $dependency"
done
while read -r name; do
  grep -qiE "$allowed" <<<"$name" || fail "imports $name, which is neither ${dependencies[*]} nor a Windows system DLL"
done <<<"$imports"

echo "ok: $dll ($format) exports the $(wc -l <<<"$actual") names of $(basename "$exports_map");" \
  "imports $(tr '\n' ' ' <<<"$imports")"
