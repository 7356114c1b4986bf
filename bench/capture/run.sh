#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds capture_bench (RelWithDebInfo) and prints its table of capture, send,
# FCS and stop-latency figures against their baselines. Needs root: the
# benchmark makes a network namespace with a veth pair of its own.
#
#   bench/capture/run.sh [--rounds N] [--senders THREADS] [--only capture|send|fcs|stop]
#
# CAPTURE_BENCH_BUILD chooses the build folder (default: build-bench-capture);
# CAPTURE_BENCH_CPU=N pins the benchmark to processor N (taskset), which the
# send's per-call figure needs on a shared machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${CAPTURE_BENCH_BUILD:-$root/build-bench-capture}
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPBRIDGE_BUILD_PLUGIN=OFF \
  -DCAPBRIDGE_BUILD_EXAMPLES=OFF -DCAPBRIDGE_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target capture_bench -j "$(nproc)" >"$build/build.log" 2>&1 \
  || { tail -50 "$build/build.log"; exit 1; }
pin=()
[ -z "${CAPTURE_BENCH_CPU:-}" ] || pin=(taskset -c "$CAPTURE_BENCH_CPU")
echo "capture_bench on $(uname -r), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)${pin:+, pinned to processor $CAPTURE_BENCH_CPU}"
echo
"${pin[@]}" "$build/bench/capture/capture_bench" "$@"
