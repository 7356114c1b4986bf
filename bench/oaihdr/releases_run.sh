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
c++ -std=c++17 -O2 -I"$tests" -I"$root/testbed" -I"$root/oaihdr/format" -o "$work/make_captures" \
  "$here/make_captures.cpp" "$tests/ethernet_capture.cpp" "$root"/oaihdr/format/*.cpp \
  $(pkg-config --cflags --libs libpcap)
"$work/make_captures" "$frames" "$work/oaihdr.pcap" "$work/plain.pcap"
chmod -R a+rX "$work"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
rows=()
while read -r suite release; do
  build=$out/releases/$suite
  [ -f "$build/oaihdr.so" ] || "$root/scripts/build-release-plugin.sh" "$suite" "$build" >/dev/null
  "$root/scripts/release-chroot.sh" run "$suite" --bind "$root" --bind "$work" --bind "$build" -- \
    bash "$here/release_timing.sh" "$work" "$build/oaihdr.so" "$reps" >"$work/$suite.times"
  version=$(awk '/^tshark / {print $2}' "$work/$suite.times")
  declare -A m=()
  while read -r mode c times; do m[$mode,$c]=$(median_of "$times"); done < <(grep -E '^(summary|verbose) ' "$work/$suite.times")
  rows+=("$(printf '| %s | %s | %.3f | %.3f | %s | %.3f | %.3f | %s |' "$suite" "$version" \
    "${m[summary,a]}" "${m[summary,b]}" "$(ratio "${m[summary,a]}" "${m[summary,b]}")" \
    "${m[verbose,a]}" "${m[verbose,b]}" "$(ratio "${m[verbose,a]}" "${m[verbose,b]}")")")
done < <("$root/scripts/release-chroot.sh" suites)

echo "$frames frames a capture, median CPU seconds (user + system) of $reps whole tshark runs each"
echo "| suite | tshark | summary (a) | summary (b) | (a)/(b) | -V (a) | -V (b) | (a)/(b) |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
