#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# tshark over the same 802.15.4 frames three ways, side by side:
#   (a) EtherType 0xFFF1 behind the adapter header, dissected by oaihdr.so
#   (b) the same radio frames as plain EtherType 0x809A (built-in hand-off)
#   (c) the 0xFFF1 capture again, dissected by oaihdr.lua instead
# in summary mode (one line a frame) and with -V, and prints the medians and
# the ratios (a)/(b) and (c)/(a).
#
#   bench/oaihdr/run.sh [build-dir]      (default: build; needs oaihdr/oaihdr.so built there)
#   FRAMES=200000 REPS=5 bench/oaihdr/run.sh build
#   INSTRUCTIONS=1 IR_FRAMES=20000 bench/oaihdr/run.sh build
#
# Times swing with the machine's other load; with INSTRUCTIONS=1 the script
# also counts the instructions each case executes (valgrind's callgrind, on
# IR_FRAMES frames, less a run over one frame so that tshark's start-up drops
# out), which does not swing.
#
# Needs tshark, a C++ compiler and libpcap-dev. Run as root, tshark runs as
# "nobody" with a home of the script's own (root ignores personal plug-ins).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/lib/tshark-home.sh"
. "$here/tshark_timing.sh"
build=${1:-build}
frames=${FRAMES:-200000}
reps=${REPS:-5}
plugin="$build/oaihdr/oaihdr.so"
[ -f "$plugin" ] || { echo "no $plugin: build the project first (cmake --build $build)"; exit 1; }
command -v tshark >/dev/null || { echo "tshark is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tests="$here/../../tests/oaihdr"
c++ -std=c++17 -O2 -I"$tests" -I"$here/../../testbed" -I"$here/../../examples/board_frames" -I"$here/../../format" \
  -o "$work/make_captures" \
  "$here/make_captures.cpp" "$tests/ethernet_capture.cpp" "$here"/../../format/*.cpp \
  $(pkg-config --cflags --libs libpcap)
"$work/make_captures" "$frames" "$work/oaihdr.pcap" "$work/plain.pcap"

# One home with the plug-in (a, b), one without it for the Lua dissector (c).
tshark_home_make "$work/home_c" "$plugin"
tshark_home_make "$work/home_lua"
cp "$here/oaihdr.lua" "$work/"
tshark_home_share "$work"

# Sanity first: each case dissects what it should.
dissects_as a '*eth:ethertype:oaihdr:wpan*' home_c -r "$work/oaihdr.pcap"
dissects_as b '*eth:ethertype:wpan*' home_c -r "$work/plain.pcap"
dissects_as c '*eth:ethertype:oaihdr:wpan*' home_lua -X "lua_script:$work/oaihdr.lua" -r "$work/oaihdr.pcap"

case_args() {  # case: its home and tshark arguments into args, its captures' name into capture
  case $1 in
    a) args=(home_c) capture=oaihdr ;;
    b) args=(home_c) capture=plain ;;
    c) args=(home_lua -X "lua_script:$work/oaihdr.lua") capture=oaihdr ;;
  esac
}

declare -A wall cpu
time_cases "$reps" a b c

columns() { printf '  %-8s %10s %11s %10s %8s %8s\n' mode "(a) C++" "(b) 0x809A" "(c) Lua" "(a)/(b)" "(c)/(a)"; }

table() {  # title, name of the array
  local -n times=$2
  echo "$1"
  columns
  for mode in summary verbose; do
    local a b c
    a=$(median_of "${times[$mode,a]}")
    b=$(median_of "${times[$mode,b]}")
    c=$(median_of "${times[$mode,c]}")
    printf '  %-8s %10.3f %11.3f %10.3f %8.3f %8.2f\n' "$mode" "$a" "$b" "$c" \
      "$(echo "scale=6; $a / $b" | bc)" "$(echo "scale=6; $c / $a" | bc)"
  done
}

echo "tshark $(tshark_version), $frames frames a capture, median of $reps runs each, whole tshark runs"
table "wall-clock seconds" wall
table "CPU seconds (user + system)" cpu

[ "${INSTRUCTIONS:-0}" = 1 ] || exit 0
command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }
ir_frames=${IR_FRAMES:-20000}
"$work/make_captures" "$ir_frames" "$work/ir_oaihdr.pcap" "$work/ir_plain.pcap"
"$work/make_captures" 1 "$work/one_oaihdr.pcap" "$work/one_plain.pcap"
tshark_home_share "$work"

declare -A per_frame
count_cases "$ir_frames" a b c
echo "instructions a frame (callgrind, $ir_frames frames less one frame)"
columns
for mode in summary verbose; do
  a=${per_frame[$mode,a]} b=${per_frame[$mode,b]} c=${per_frame[$mode,c]}
  printf '  %-8s %10d %11d %10d %8.3f %8.2f\n' "$mode" "$a" "$b" "$c" \
    "$(echo "scale=6; $a / $b" | bc)" "$(echo "scale=6; $c / $a" | bc)"
done
