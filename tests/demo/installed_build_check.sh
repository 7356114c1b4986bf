#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The examples build against an installed capbridge the two ways a user
# would: CMake's find_package(capbridge) on examples/ alone, and a plain
# compiler line with pkg-config. Both hosts run and list the devices.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d /tmp/capbridge-examples-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

for component in runtime development; do
  cmake --install "$build" --prefix "$work/prefix" --component "$component" >/dev/null
done
libdir=$(dirname "$(find "$work/prefix" -name 'libcapbridge.so' | head -n 1)")

cmake -S "$source/examples" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake-build" -j "$(nproc)" --target capbridge_host >"$work/build.log" 2>&1 \
  || { cat "$work/build.log"; exit 1; }
"$work/cmake-build/capbridge_host" --list | tee "$work/cmake.out"

export PKG_CONFIG_PATH=$libdir/pkgconfig
c++ -std=c++17 -Wall -Wextra -Werror -o "$work/host" "$source"/examples/capbridge_host/*.cpp \
  $(pkg-config --cflags --libs capbridge) -pthread -Wl,-rpath,"$(pkg-config --variable=libdir capbridge)"
"$work/host" --list | tee "$work/pkgconfig.out"

for out in "$work/cmake.out" "$work/pkgconfig.out"; do
  grep -q '^board: ' "$out" && grep -q '^TAP adapter: ' "$out" || { echo "FAILED: no lists from $out"; exit 1; }
done
for host in "$work/cmake-build/capbridge_host" "$work/host"; do
  loaded=$(ldd "$host" | awk '/libcapbridge/ {print $3}')
  [ -n "$loaded" ] && [ "$(dirname "$(readlink -f "$loaded")")" = "$(readlink -f "$libdir")" ] \
    || { echo "FAILED: $host loads '$loaded', not the installed library in $libdir"; exit 1; }
done
echo "examples against the installed library: ok"
