#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds extcap_bench and capbridge-extcap (RelWithDebInfo) and prints the
# frames/s of the program into a fifo in each format against raw libpcap into
# a pcap pipe. Needs root: the benchmark makes a namespace with a veth pair.
#
#   bench/extcap/run.sh [--rounds N] [--senders THREADS] [--seconds S]
#
# EXTCAP_BENCH_BUILD chooses the build folder (default: build-bench-extcap).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${EXTCAP_BENCH_BUILD:-$root/build-bench-extcap}
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPBRIDGE_BUILD_PLUGIN=OFF \
  -DCAPBRIDGE_BUILD_EXAMPLES=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target extcap_bench -j "$(nproc)" >"$build/build.log" 2>&1 \
  || { tail -50 "$build/build.log"; exit 1; }
echo "extcap_bench on $(uname -r), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$build/bench/extcap/extcap_bench" "$@"
