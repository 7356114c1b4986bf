#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs what the suite needs (Debian 12, as root), builds, and runs every
# test: a plain build with the whole suite (the release matrix among it, in
# the release chroots made meanwhile), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the concurrency
# tests, the Windows builds (the shipped 32-bit DLL's checks and the 64-bit
# tests under wine64), a bounded libFuzzer run of every harness and, last, the
# packages: built in each packaged release's chroot, installed, used and
# purged again in scratch overlays of those chroots.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${CAPBRIDGE_TEST_OUT:-$root/out}
jobs=$(nproc)
# Namespaced tests are cheap but the capture ones are timing-sensitive: keep some cores free.
test_jobs=$(( jobs > 8 ? 8 : (jobs > 2 ? jobs - 1 : jobs) ))

"$root/scripts/install-deps.sh"

# The tests name their namespaces after this prefix (testbed/test_namespace.h):
# the sweep removes this run's leftovers and never another run's.
export CAPBRIDGE_TEST_NETNS_PREFIX="cbt-run$$-"
cleanup_namespaces() {
  ip netns list 2>/dev/null | awk -v p="$CAPBRIDGE_TEST_NETNS_PREFIX" 'index($1, p) == 1 {print $1}' \
    | xargs -r -n1 ip netns del 2>/dev/null || true
}
cleanup() {
  # Never left running: debootstrap mounts inside the chroot while it works.
  [ -z "${chroots_pid:-}" ] || wait "$chroots_pid" 2>/dev/null || true
  cleanup_namespaces
}
trap cleanup EXIT
cleanup_namespaces
# Each stage says when it starts, in seconds since the run began: what its time went to.
stage() { echo "=== $* (at $SECONDS s)"; }

run_suite() {  # name, ctest arguments..., -- cmake arguments...
  local name=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
  shift
  stage "$name build"
  cmake -S "$root" -B "$out/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$out/$name.configure.log" \
    || { cat "$out/$name.configure.log"; return 1; }
  cmake --build "$out/$name" -j "$jobs"
  stage "$name tests"
  (cd "$out/$name" && ctest --output-on-failure --timeout 600 -j "$test_jobs" "${ctest_args[@]}")
}

mkdir -p "$out"
# Making the release chroots waits mostly on Debian's archive: it runs while
# the builds do, and the release tests wait for it (the chroots' own lock).
"$root/scripts/release-chroot.sh" prepare >"$out/chroots-prepare.log" 2>&1 &
chroots_pid=$!
san_flags="-fno-omit-frame-pointer -fno-sanitize-recover=undefined"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_suite plain -LE wine -- -DCAPBRIDGE_BUILD_PLUGIN=ON
run_suite asan -LE 'tshark|wine|install' -- -DCAPBRIDGE_BUILD_PLUGIN=OFF -DCAPBRIDGE_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined $san_flags" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined $san_flags"
run_suite tsan -L concurrency -- -DCAPBRIDGE_BUILD_PLUGIN=OFF -DCAPBRIDGE_BUILD_BENCH=OFF \
  -DCAPBRIDGE_BUILD_EXAMPLES=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer"

if [ -x "$root/scripts/test-windows.sh" ]; then
  stage windows
  "$root/scripts/test-windows.sh"
fi
stage "fuzz (${CAPBRIDGE_FUZZ_SECONDS:-60} s a harness)"
CAPBRIDGE_FUZZ_BUILD="$out/fuzz-clang" "$root/scripts/fuzz.sh" "${CAPBRIDGE_FUZZ_SECONDS:-60}"
# Last: the packages of each release, built and tested in its chroot.
stage packages
CAPBRIDGE_TEST_OUT="$out" "$root/scripts/package.sh"
"$root/tests/packages/package_test.sh" "$out/packages"
stage "all suites passed"
