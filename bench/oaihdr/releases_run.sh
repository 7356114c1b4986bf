#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The plug-in's cost in each Wireshark release of scripts/lib/wireshark-releases:
# in that release's chroot, with the plug-in built there
# (scripts/build-release-plugin.sh), tshark over the same 802.15.4 frames as
# (a) EtherType 0xFFF1 behind the adapter header and (b) plain EtherType
# 0x809A, side by side in one run per release (run.sh's cases a and b), in
# summary mode and with -V; a table of the median CPU seconds and (a)/(b).
#
#   bench/oaihdr/releases_run.sh            FRAMES=200000 REPS=5 by default
#   BENCH_CPU=3 REPS=9 bench/oaihdr/releases_run.sh   tshark pinned to processor 3
#   INSTRUCTIONS=1 IR_FRAMES=20000 bench/oaihdr/releases_run.sh
#
# Times swing with the machine's load; INSTRUCTIONS=1 also counts the
# instructions a frame (callgrind of each release's own valgrind, installed
# into a scratch overlay of its chroot for the run, over IR_FRAMES frames less
# a one-frame run), which do not. The releases then run at once, each on its
# own processor.
#
# Runs as root (chroots); tshark runs there as "nobody" with a home of the
# script's own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/tshark_timing.sh"
frames=${FRAMES:-200000}
reps=${REPS:-5}
out=${CAPBRIDGE_TEST_OUT:-$root/out}

work=$(mktemp -d /tmp/oaihdr-releases.XXXXXX)
trap 'rm -rf "$work"' EXIT
tests="$root/tests/oaihdr"
c++ -std=c++17 -O2 -I"$tests" -I"$root/testbed" -I"$root/examples/board_frames" -I"$root/format" -o "$work/make_captures" \
  "$here/make_captures.cpp" "$tests/ethernet_capture.cpp" "$root"/format/*.cpp \
  $(pkg-config --cflags --libs libpcap)
"$work/make_captures" "$frames" "$work/oaihdr.pcap" "$work/plain.pcap"
instructions=()
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  ir_frames=${IR_FRAMES:-20000}
  "$work/make_captures" "$ir_frames" "$work/ir_oaihdr.pcap" "$work/ir_plain.pcap"
  "$work/make_captures" 1 "$work/one_oaihdr.pcap" "$work/one_plain.pcap"
  # Each release's own valgrind, installed into a scratch overlay of its
  # chroot for the run only.
  instructions=(--scratch -- /bin/sh -ec
                'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends valgrind >/dev/null
                 exec "$@"' sh env VALGRIND=valgrind IR_FRAMES="$ir_frames")
fi
chmod -R a+rX "$work"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
measure() {  # suite, processor or ""
  local suite=$1 build=$out/releases/$1 pin=() inside=(--)
  [ -f "$build/oaihdr.so" ] || "$root/scripts/build-release-plugin.sh" "$suite" "$build" >/dev/null
  [ -z "$2" ] || pin=(taskset -c "$2")
  [ ${#instructions[@]} -eq 0 ] || inside=("${instructions[@]}")
  "$root/scripts/release-chroot.sh" run "$suite" --bind "$root" --bind "$work" --bind "$build" "${inside[@]}" \
    "${pin[@]}" bash "$here/release_timing.sh" "$work" "$build/oaihdr.so" "$reps" >"$work/$suite.times"
}
suites=$("$root/scripts/release-chroot.sh" suites)
if [ ${#instructions[@]} -gt 0 ]; then
  cpu=${BENCH_CPU:-0} pids=()
  while read -r suite release; do measure "$suite" "$cpu" & pids+=($!); cpu=$((cpu + 1)); done <<<"$suites"
  # Each waited for: a release that fails stops the script, as one run after another does.
  for pid in "${pids[@]}"; do wait "$pid"; done
else
  while read -r suite release; do measure "$suite" "${BENCH_CPU:-}"; done <<<"$suites"
fi

rows=() irows=()
while read -r suite release; do
  version=$(awk '/^tshark / {print $2}' "$work/$suite.times")
  declare -A m=()
  while read -r mode c times; do m[$mode,$c]=$(median_of "$times"); done < <(grep -E '^(summary|verbose) ' "$work/$suite.times")
  rows+=("$(printf '| %s | %s | %.3f | %.3f | %s | %.3f | %.3f | %s |' "$suite" "$version" \
    "${m[summary,a]}" "${m[summary,b]}" "$(ratio "${m[summary,a]}" "${m[summary,b]}")" \
    "${m[verbose,a]}" "${m[verbose,b]}" "$(ratio "${m[verbose,a]}" "${m[verbose,b]}")")")
  if [ ${#instructions[@]} -gt 0 ]; then
    declare -A n=()
    while read -r _ mode c count; do n[$mode,$c]=$count; done < <(grep '^instructions ' "$work/$suite.times")
    irows+=("$(printf '| %s | %s | %d | %d | %s | %d | %d | %s |' "$suite" "$version" \
      "${n[summary,a]}" "${n[summary,b]}" "$(ratio "${n[summary,a]}" "${n[summary,b]}")" \
      "${n[verbose,a]}" "${n[verbose,b]}" "$(ratio "${n[verbose,a]}" "${n[verbose,b]}")")")
  fi
done <<<"$suites"

echo "$frames frames a capture, median CPU seconds (user + system) of $reps whole tshark runs each"
echo "| suite | tshark | summary (a) | summary (b) | (a)/(b) | -V (a) | -V (b) | (a)/(b) |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
[ ${#instructions[@]} -gt 0 ] || exit 0
echo
echo "instructions a frame (callgrind, ${ir_frames} frames less one frame)"
echo "| suite | tshark | summary (a) | summary (b) | (a)/(b) | -V (a) | -V (b) | (a)/(b) |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${irows[@]}"
