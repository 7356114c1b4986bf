#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Cross-builds the shipped form of capbridge.dll (32-bit Windows, i686,
# mingw-w64) and checks it: exactly the twenty exports, undecorated, and no
# dependency but wpcap.dll and Windows' own DLLs; and capbridge-extcap.exe
# beside it, which depends on nothing more than the DLL besides. Then the
# shipped plug-in, oaihdr.dll (64-bit Windows, x86_64), once for each
# Wireshark release it is built for, as <major.minor>/epan/oaihdr.dll, each
# against that release's own headers and checked like the DLL, its imports
# against that release's Linux libraries: the Debian suites' Wireshark
# packages that scripts/lib/wireshark-releases names for them are unpacked
# (not installed) into out/wireshark-dev/<suite> first.
# Usage: scripts/build-windows.sh [BUILD_DIR [PLUGIN_BUILD_DIR]]
#        (default: out/win32 and out/win64-oaihdr)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-${CAPBRIDGE_TEST_OUT:-$root/out}/win32}
plugin_build=${2:-${CAPBRIDGE_TEST_OUT:-$root/out}/win64-oaihdr}

for tool in {i686,x86_64}-w64-mingw32-{g++-posix,dlltool,objdump}; do
  command -v "$tool" >/dev/null || "$root/scripts/install-deps.sh"
done

wireshark_dev=${CAPBRIDGE_TEST_OUT:-$root/out}/wireshark-dev

configure() {  # build folder, processor (i686 or x86_64), plug-in ON or OFF
  mkdir -p "$1"
  cmake -S "$root" -B "$1" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$2.cmake" \
    -DOAIHDR_WINDOWS_WIRESHARK_DEV="$wireshark_dev" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCAPBRIDGE_BUILD_TESTS=OFF -DCAPBRIDGE_BUILD_PLUGIN="$3" \
    -DCAPBRIDGE_BUILD_BENCH=OFF -DCAPBRIDGE_BUILD_EXAMPLES=OFF >"$1/configure.log" 2>&1 \
    || { cat "$1/configure.log"; exit 1; }
}

configure "$build" i686 OFF
cmake --build "$build" --target capbridge capbridge-extcap -j "$(nproc)"

"$root/tests/windows/dll_check.sh" i686-w64-mingw32-objdump "$build/capbridge/capbridge.dll" \
  "$root/capbridge/exports.map" pei-i386
"$root/tests/windows/extcap_exe_check.sh" i686-w64-mingw32-objdump "$build/capbridge/capbridge-extcap.exe" pei-i386
echo "built: $build/capbridge/capbridge.dll and capbridge-extcap.exe beside it"

# The plug-in, against Debian's Wireshark headers and libraries of the suites
# each release's row names, unpacked all at once (the downloads wait on the
# network); never the host's own, so the build does not depend on them.
# shellcheck source=lib/wireshark-dev.sh
. "$root/scripts/lib/wireshark-dev.sh"
# shellcheck source=lib/wireshark-releases.sh
. "$root/scripts/lib/wireshark-releases.sh"
suites=()
for release in $(wireshark_releases windows); do
  suites+=("$(wireshark_release_fact "$release" headers_suite)" "$(wireshark_release_fact "$release" libraries_suite)")
done
pids=()
for suite in $(printf '%s\n' "${suites[@]}" | sort -u); do
  wireshark_dev_unpack "$suite" "$wireshark_dev/$suite" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || { echo "build-windows: a suite's Wireshark packages could not be unpacked" >&2; exit 1; }; done
configure "$plugin_build" x86_64 ON
cmake --build "$plugin_build" --target oaihdr_windows -j "$(nproc)"
echo "built: $(ls "$plugin_build"/oaihdr/*/epan/oaihdr.dll | tr '\n' ' ')"
