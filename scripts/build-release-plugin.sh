#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the plug-in alone (and the tests' btle_ex probe) inside the release
# chroot of SUITE, with that release's compiler and Wireshark headers, every
# warning an error, into OUT (default out/releases/SUITE): OUT/oaihdr.so,
# OUT/btle_ex_probe.so, OUT/release (the Wireshark major.minor of the
# chroot's headers) and OUT/suite: what the tests' CAPBRIDGE_TEST_RELEASE_DIR
# names (testbed/tshark_home.h).
# Usage: scripts/build-release-plugin.sh SUITE [OUT]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] || { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 2; }
suite=$1
out=${2:-${CAPBRIDGE_TEST_OUT:-$root/out}/releases/$suite}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Host paths are the chroot's too, so the build tree names the same files on
# both sides.
"$root/scripts/release-chroot.sh" run "$suite" --bind "$root" --bind "$out" -- /bin/sh -ec '
  root=$1 out=$2
  cmake -S "$root/oaihdr" -B "$out/build" -DOAIHDR_BUILD_TEST_PLUGINS=ON \
    -DCMAKE_CXX_FLAGS=-Werror >"$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
  cmake --build "$out/build" -j 4
  cp "$out/build/oaihdr.so" "$out/build/btle_ex_probe.so" "$out/"
  pkg-config --modversion wireshark | cut -d. -f1,2 >"$out/release"
' sh "$root" "$out"
echo "$suite" >"$out/suite"
echo "built for Wireshark $(cat "$out/release") ($suite): $out/oaihdr.so"
