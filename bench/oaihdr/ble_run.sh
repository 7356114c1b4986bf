#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# tshark over the same BLE radio frames two ways, side by side:
#   (a) EtherType 0xFFF1 behind the adapter header, dissected by oaihdr.so,
#       which hands them to Wireshark's btle_rf (no btle_ex here)
#   (b) stock tshark, no plug-in, on the same radio frames as link type 256
#       with the pseudo-headers the plug-in makes
# in summary mode (one line a frame) and with -V; prints the medians and the
# ratio (a)/(b).
#
#   bench/oaihdr/ble_run.sh [build-dir]      (default: build)
#   FRAMES=100000 REPS=5 INSTRUCTIONS=1 IR_FRAMES=20000 bench/oaihdr/ble_run.sh build
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/lib/tshark-home.sh"
. "$here/tshark_timing.sh"
root="$here/../.."
build=${1:-build}
frames=${FRAMES:-100000}
reps=${REPS:-5}
plugin="$build/oaihdr/oaihdr.so"
[ -f "$plugin" ] || { echo "no $plugin: build the project first (cmake --build $build)"; exit 1; }
command -v tshark >/dev/null || { echo "tshark is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -O2 -I"$root/tests/oaihdr" -I"$root/testbed" -I"$root/examples/board_frames" -I"$root/format" \
  -o "$work/make_ble_captures" "$here/make_ble_captures.cpp" "$root/tests/oaihdr/ethernet_capture.cpp" \
  "$root"/format/*.cpp "$root"/examples/board_frames/*.cpp $(pkg-config --cflags --libs libpcap)
"$work/make_ble_captures" "$frames" "$work/oaihdr.pcap" "$work/btle_rf.pcap"

tshark_home_make "$work/home_c" "$plugin"
tshark_home_make "$work/home_stock"
tshark_home_share "$work"

dissects_as a 'eth:ethertype:oaihdr:btle_rf:btle:btcommon' home_c -r "$work/oaihdr.pcap"
dissects_as b 'bluetooth:btle_rf:btle:btcommon' home_stock -r "$work/btle_rf.pcap"
# Both show the same BLE dissection of every frame.
fields=(-T fields -e btle_rf.flags -e btle.access_address -e _ws.col.Info)
diff <(as_tshark_user "$work/home_c" tshark -n -r "$work/oaihdr.pcap" "${fields[@]}") \
     <(as_tshark_user "$work/home_stock" tshark -n -r "$work/btle_rf.pcap" "${fields[@]}") \
     >/dev/null || { echo "the two captures do not decode alike"; exit 1; }

case_args() {  # case: its home and tshark arguments into args, its captures' name into capture
  case $1 in
    a) args=(home_c) capture=oaihdr ;;
    b) args=(home_stock) capture=btle_rf ;;
  esac
}

declare -A wall cpu
time_cases "$reps" a b

columns() { printf '  %-8s %12s %12s %8s\n' mode "(a) 0xFFF1" "(b) LT 256" "(a)/(b)"; }

table() {  # title, name of the array
  local -n times=$2
  echo "$1"
  columns
  for mode in summary verbose; do
    local a b
    a=$(median_of "${times[$mode,a]}")
    b=$(median_of "${times[$mode,b]}")
    printf '  %-8s %12.3f %12.3f %8.3f\n' "$mode" "$a" "$b" "$(echo "scale=6; $a / $b" | bc)"
  done
}

echo "tshark $(tshark_version), $frames BLE frames a capture, median of $reps runs each, whole tshark runs"
table "wall-clock seconds" wall
table "CPU seconds (user + system)" cpu

[ "${INSTRUCTIONS:-0}" = 1 ] || exit 0
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }
ir_frames=${IR_FRAMES:-20000}
"$work/make_ble_captures" "$ir_frames" "$work/ir_oaihdr.pcap" "$work/ir_btle_rf.pcap"
"$work/make_ble_captures" 1 "$work/one_oaihdr.pcap" "$work/one_btle_rf.pcap"
tshark_home_share "$work"

declare -A per_frame
count_cases "$ir_frames" a b
echo "instructions a frame (callgrind, $ir_frames frames less one frame)"
columns
for mode in summary verbose; do
  a=${per_frame[$mode,a]} b=${per_frame[$mode,b]}
  printf '  %-8s %12d %12d %8.3f\n' "$mode" "$a" "$b" "$(echo "scale=6; $a / $b" | bc)"
done
# What the Ethernet II layer alone costs, which (a) carries and (b) does not:
# stock tshark over the 0xFFF1 capture (Ethernet, then data).
echo "  stock tshark over the 0xFFF1 capture (Ethernet, then data), summary: $(instructions_per_frame \
  "$ir_frames" "$work/ir_oaihdr.pcap" "$work/one_oaihdr.pcap" home_stock)"
