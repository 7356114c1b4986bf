#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds capbridge's libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, the whole core instrumented for coverage) and
# runs each of them for the given number of seconds, all at once.
#   scripts/fuzz.sh [SECONDS-PER-HARNESS] [HARNESS...]    (default 60, all)
# A finding fails the script and leaves the input that caused it in the
# output folder's artifacts/; replay it with
#   <build>/tests/fuzz/<harness>_fuzzer <input>
# or, in any build, <build>/tests/fuzz/<harness>_fuzz_replay <input>.
# New inputs that reach new code are kept in the output folder's corpus/,
# so a later run goes on from there; the seeds stay in tests/fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(frame_builders capture_file extcap_radio)
build=${CAPBRIDGE_FUZZ_BUILD:-${CAPBRIDGE_TEST_OUT:+$CAPBRIDGE_TEST_OUT/fuzz-clang}}
build=${build:-$root/build-fuzz-clang}
jobs=$(nproc)

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
echo "=== fuzz build ($build)"
mkdir -p "$build"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPBRIDGE_FUZZ=ON -DCAPBRIDGE_BUILD_PLUGIN=OFF -DCAPBRIDGE_BUILD_BENCH=OFF -DCAPBRIDGE_BUILD_EXAMPLES=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >"$build/configure.log" \
  || { cat "$build/configure.log"; exit 1; }
targets=()
for h in "${harnesses[@]}"; do targets+=("${h}_fuzzer"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "=== fuzzing ${harnesses[*]}, ${seconds} s each"
pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h" "$build/artifacts"
  # libFuzzer writes new inputs into the first folder only.
  "$build/tests/fuzz/${h}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$h-" \
    "$build/corpus/$h" "$root/tests/fuzz/corpus/$h" >"$build/$h.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FINDING; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$h.log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/$h.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$build/$h.log" | tail -1 || true)
  echo "$h: $status, ${runs:-?} inputs in ${took:-?} s, ${cov:-cov: ?}, corpus $(ls "$build/corpus/$h" | wc -l) inputs"
  if [ $status != ok ]; then
    tail -n 60 "$build/$h.log"
    ls "$build/artifacts/$h-"* 2>/dev/null || true
  fi
done
[ $failed = 0 ] && echo "=== fuzzing: no finding"
exit $failed
