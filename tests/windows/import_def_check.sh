#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Checks that every function an import .def lists is exported by the real
# library built from the same Wireshark sources (Debian's Linux build of the
# release whose headers the plug-in compiles against): the same CMake targets
# make libwireshark and libwsutil on Linux and Windows.
# Usage: import_def_check.sh DEF SHARED_LIBRARY
set -euo pipefail
def=$1 library=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$library" ] || fail "$library not found"
names=$(sed -n '/^EXPORTS/,$p' "$def" | grep -oE '^[A-Za-z_][A-Za-z0-9_]*' | grep -v '^EXPORTS$') || true
[ -n "$names" ] || fail "$def lists no function"
defined=$(nm -D --defined-only "$library" | awk '$2 == "T" {print $3}')
missing=$(comm -23 <(sort <<<"$names") <(sort -u <<<"$defined"))
[ -z "$missing" ] || fail "$(basename "$library") does not export: $(tr '\n' ' ' <<<"$missing")"
echo "ok: $library exports the $(wc -l <<<"$names") functions of $def"
