#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The long load and scale runs and the per-frame cost against the number of
# interfaces; prints the figures as Markdown tables. Needs root (veth pairs in
# a namespace of the run's own). Not part of the test suite.
#
#   bench/reliability/run.sh [--quick] [--sanitizers]
#
#   --quick       every run a tenth as long (a check of the script, not figures)
#   --sanitizers  also builds the ASan+UBSan and TSan trees and runs the
#                 reliability tests in them, for the findings row
#
# Build trees: CAPBRIDGE_BUILD (default build-reliability), and with
# --sanitizers CAPBRIDGE_BUILD_ASAN / CAPBRIDGE_BUILD_TSAN; made when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${CAPBRIDGE_BUILD:-$root/build-reliability}
asan_build=${CAPBRIDGE_BUILD_ASAN:-$root/build-reliability-asan}
tsan_build=${CAPBRIDGE_BUILD_TSAN:-$root/build-reliability-tsan}
quick=0
sanitizers=0
for argument in "$@"; do
  case $argument in
    --quick) quick=1 ;;
    --sanitizers) sanitizers=1 ;;
    *) echo "usage: $0 [--quick] [--sanitizers]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root for the namespaces" >&2; exit 1; }

seconds() { if [ $quick = 1 ]; then echo "scale=1; $1 / 10" | bc; else echo "$1"; fi; }
load_seconds=$(seconds 60)
scale_seconds=$(seconds 30)
cost_seconds=$(seconds 10)
jobs=$(nproc)
log=$(mktemp /tmp/reliability-run.XXXXXX)
trap 'rm -f "$log"' EXIT

configure() {  # build dir, cmake arguments...
  local dir=$1; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAPBRIDGE_BUILD_PLUGIN=OFF -DCAPBRIDGE_BUILD_EXAMPLES=OFF "$@" >/dev/null
}

configure "$build"
cmake --build "$build" -j "$jobs" --target load_bench delivery_cost_bench >/dev/null
load_bench=$build/bench/reliability/load_bench
cost_bench=$build/bench/reliability/delivery_cost_bench

# One run; its RESULT line goes to the log, the rest to stderr.
run_load() {  # label, load_bench arguments...
  local label=$1; shift
  echo "--- $label: load_bench $*" >&2
  local out
  out=$("$load_bench" "$@") || { echo "$out" >&2; echo "run.sh: $label failed" >&2; exit 1; }
  echo "$out" >&2
  echo "$label|load_bench $*|$(grep '^RESULT' <<<"$out")" >>"$log"
}

grouped() {  # 1234567 -> 1,234,567
  sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"
}

field() {  # RESULT line, key
  sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"
}

run_load "Load, 4 interfaces, as fast as one sender each" --interfaces 4 --seconds "$load_seconds"
run_load "Load, 4 interfaces, overloaded (3 senders each)" --interfaces 4 --seconds "$load_seconds" --streams 3
run_load "Scale, 16 interfaces at a busy board's rate" --interfaces 16 --seconds "$scale_seconds" --rate 10000
run_load "Scale, 16 interfaces as fast as the machine allows" --interfaces 16 --seconds "$scale_seconds"
for n in 1 4 16 64; do
  run_load "Cost, $n capturing at 10,000 frames/s each" --interfaces "$n" --seconds "$cost_seconds" --rate 10000
done
for d in 0 15 63; do
  run_load "Cost, 1 capturing behind $d departed boards" --interfaces 1 --departed "$d" \
    --seconds "$cost_seconds" --rate 100000
done
echo "--- delivery_cost_bench" >&2
cost_out=$("$cost_bench" $([ $quick = 1 ] && echo --frames 200000 --rounds 3))
echo "$cost_out" >&2

echo
echo "### Load and scale"
echo
echo "| Run | Frames/s delivered, all interfaces | Interfaces × s | Frames delivered | Dropped by the kernel | Lost in the library | Repeated or changed | Overlapping deliveries | Resident KiB start → end | Heap KiB start → end | Command |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
grep -v "^Cost" "$log" | while IFS='|' read -r label command result; do
  seconds=$(field "$result" seconds)
  delivered=$(field "$result" delivered)
  rate=$(echo "$delivered / $seconds" | bc)
  printf "| %s | %s | %s × %s | %s | %s | %s | %s | %s | %s → %s | %s → %s | \`%s\` |\n" \
    "$label" "$(grouped "$rate")" "$(field "$result" interfaces)" "$seconds" "$(grouped "$delivered")" \
    "$(grouped "$(field "$result" kernel_drops)")" "$(field "$result" lost_in_library)" \
    "$(( $(field "$result" repeated) + $(field "$result" corrupted) ))" "$(field "$result" overlaps)" \
    "$(field "$result" rss_start_kib)" "$(field "$result" rss_end_kib)" \
    "$(field "$result" heap_start_kib)" "$(field "$result" heap_end_kib)" "$command"
done

echo
echo "### Per-frame cost against the number of interfaces"
echo
echo "Capturing threads' CPU time per delivered frame (libpcap, the library and the consumer), from a"
echo "sixth of each run to its end:"
echo
echo "| Run | Frames/s delivered | CPU ns per frame | Ratio | Lost in the library | Command |"
echo "|---|---|---|---|---|---|"
for group in "capturing at" "departed boards"; do
  base=""
  grep "^Cost" "$log" | grep "$group" | while IFS='|' read -r label command result; do
    ns=$(field "$result" cpu_ns_per_frame)
    [ -n "$base" ] || base=$ns
    rate=$(echo "$(field "$result" delivered) / $(field "$result" seconds)" | bc)
    printf "| %s | %s | %s | %.2f | %s | \`%s\` |\n" "${label#Cost, }" "$(grouped "$rate")" "$ns" \
      "$(echo "$ns / $base" | bc -l)" "$(field "$result" lost_in_library)" "$command"
  done
done
echo
echo "The library's own work per frame, the capture handler and the lookup every call makes, with the"
echo "record looked for registered last (\`delivery_cost_bench\`, medians of interleaved rounds):"
echo
echo "| Registered interfaces | Handler ns | Ratio | Lookup ns | Ratio |"
echo "|---|---|---|---|---|"
grep '^RESULT' <<<"$cost_out" | while read -r result; do
  printf "| %s | %s | %s | %s | %s |\n" "$(field "$result" interfaces)" "$(field "$result" deliver_ns)" \
    "$(field "$result" deliver_ratio)" "$(field "$result" lookup_ns)" "$(field "$result" lookup_ratio)"
done

if [ $sanitizers = 1 ]; then
  san_flags="-fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  configure "$asan_build" -DCAPBRIDGE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=address,undefined $san_flags" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined $san_flags"
  configure "$tsan_build" -DCAPBRIDGE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
  cmake --build "$asan_build" -j "$jobs" >/dev/null
  cmake --build "$tsan_build" -j "$jobs" >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  echo
  echo "### Sanitizers over the reliability tests"
  echo
  echo "| Build | Tests | Failed | Sanitizer findings | Command |"
  echo "|---|---|---|---|---|"
  for kind in asan tsan; do
    # Nothing here is labelled tshark, wine or install: the ASan tree runs all.
    dir=$asan_build; labels=()
    [ $kind = tsan ] && { dir=$tsan_build; labels=(-L concurrency); }
    out=$(cd "$dir/tests/reliability" && ctest --output-on-failure -j 6 ${labels[@]+"${labels[@]}"} 2>&1) || true
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' <<<"$out")
    failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' <<<"$out")
    findings=$(grep -cE 'ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:' <<<"$out" || true)
    printf "| %s | %s | %s | %s | \`cd %s/tests/reliability && ctest%s\` |\n" \
      "$kind" "$total" "$failed" "$findings" "$(basename "$dir")" "${labels[@]+ ${labels[*]}}"
  done
fi
