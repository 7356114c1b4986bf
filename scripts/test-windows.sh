#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The Windows builds and their tests: the shipped 32-bit capbridge.dll and
# 64-bit oaihdr.dll with their export and import checks
# (scripts/build-windows.sh), then the 64-bit build of
# the same sources with the tests under wine64 (ctest label "wine"), in a Wine
# prefix of its own that is removed afterwards; then the same tests built for
# i686 under 32-bit Wine, loading the shipped DLL. The tests on taps need root
# (they make a network namespace) and are skipped without it.
# Usage: scripts/test-windows.sh   (build trees in out/win32, out/win64-oaihdr, out/win64,
#                                   out/win32-tests)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${CAPBRIDGE_TEST_OUT:-$root/out}
win32=${CAPBRIDGE_WIN32_BUILD:-$out/win32}
win64=${CAPBRIDGE_WIN64_BUILD:-$out/win64}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine32=/usr/lib/wine/wine
win32tests=${CAPBRIDGE_WIN32_TESTS_BUILD:-$out/win32-tests}

[ -x "$wine" ] && [ -x "$wine32" ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null || "$root/scripts/install-deps.sh"
mkdir -p "$out"

echo "=== windows: shipped i686 DLL"
"$root/scripts/build-windows.sh" "$win32"

# --- the Linux side of the Windows tests on taps: a native program
echo "=== windows: tap_stream (native)"
tap_stream=$out/wine-native/tap_stream
mkdir -p "$(dirname "$tap_stream")"
g++ -std=c++17 -O2 -Wall -Wextra -I"$root/testbed" -o "$tap_stream" \
  "$root/tests/windows/tap_stream.cpp" "$root/testbed/frame_port.cpp"

echo "=== windows: x86_64 build for the tests under wine64"
mkdir -p "$win64"
cmake -S "$root/tests/windows" -B "$win64" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
  -DOAIHDR_WINDOWS_WIRESHARK_DEV="$out/wireshark-dev" \
  -DCAPBRIDGE_TAP_STREAM="$tap_stream" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$win64/configure.log" 2>&1 \
  || { cat "$win64/configure.log"; exit 1; }
cmake --build "$win64" -j "$(nproc)"

prefix=$(mktemp -d /tmp/capbridge-wine.XXXXXX)
export WINEPREFIX=$prefix WINEDEBUG=-all
cleanup() {
  "$wineserver" -k 2>/dev/null || true  # this prefix's server, which this script started
  rm -rf "$prefix"
}
trap cleanup EXIT
# One server for the whole run, stopped by cleanup: the 32-bit loader starts
# servers that exit with their last client, a restart of about 3 s per test.
"$wineserver" -p </dev/null >/dev/null 2>&1
# The first start makes the prefix (registry included); do it once, up front.
"$wine" cmd /c exit >/dev/null 2>&1 || true
# A server writes the registry to disk only every 30 s and on exit; the tests
# on taps copy the prefix, so the new one goes to disk now. Then Wine's
# services start again here, not in a test, where they would hold ctest's
# output pipe open.
"$wineserver" -k && "$wineserver" -w
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit >/dev/null 2>&1 || true

echo "=== windows: tests under wine64"
(cd "$win64" && ctest --output-on-failure --timeout 300 -L wine)

# --- i686: the same test programs under 32-bit Wine, with the shipped DLL
echo "=== windows: i686 build for the tests under 32-bit Wine"
mkdir -p "$win32tests"
cmake -S "$root/tests/windows" -B "$win32tests" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPBRIDGE_DLL_UNDER_TEST="$win32/capbridge/capbridge.dll" -DCAPBRIDGE_TAP_STREAM="$tap_stream" \
  >"$win32tests/configure.log" 2>&1 \
  || { cat "$win32tests/configure.log"; exit 1; }
cmake --build "$win32tests" -j "$(nproc)"

echo "=== windows: tests under 32-bit Wine"
(cd "$win32tests" && ctest --output-on-failure --timeout 300 -L wine)
