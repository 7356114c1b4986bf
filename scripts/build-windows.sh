#!/usr/bin/env bash
# Cross-builds the shipped form of capbridge.dll (32-bit Windows, i686,
# mingw-w64) and checks it: exactly the twenty exports, undecorated, and no
# dependency but wpcap.dll and Windows' own DLLs; and capbridge-extcap.exe
# beside it, which depends on nothing more than the DLL besides.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default: out/win32)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${CAPBRIDGE_TEST_OUT:-$root/out}/win32}

for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-dlltool i686-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || "$root/scripts/install-deps.sh"
done

mkdir -p "$build"
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCAPBRIDGE_BUILD_TESTS=OFF -DCAPBRIDGE_BUILD_PLUGIN=OFF \
  -DCAPBRIDGE_BUILD_BENCH=OFF -DCAPBRIDGE_BUILD_EXAMPLES=OFF >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target capbridge capbridge-extcap -j "$(nproc)"

"$root/tests/windows/dll_check.sh" i686-w64-mingw32-objdump "$build/capbridge/capbridge.dll" \
  "$root/capbridge/exports.map" pei-i386
"$root/tests/windows/extcap_exe_check.sh" i686-w64-mingw32-objdump "$build/capbridge/capbridge-extcap.exe" pei-i386
echo "built: $build/capbridge/capbridge.dll and capbridge-extcap.exe beside it"
