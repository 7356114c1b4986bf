#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The road of a frame, end to end, without a board: a simulated sniffer board
# plays adapter frames into a tap device; the example host captures them
# through capbridge, forwards each one to a second tap device that plays the
# TAP adapter, and writes the 802.15.4 frames into a capture file; tshark with
# the oaihdr plug-in decodes the adapter headers live on the TAP adapter and
# then reads the capture file back.
#
# Run as root on Debian 12: installs the packages it needs, builds, and makes
# a network namespace of its own, which it removes at the end, also on a
# failure or Ctrl-C. Nothing leaves the namespace.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/lib/tshark-home.sh"
. "$root/scripts/lib/board-namespace.sh"
build=$root/out/demo
out=""
install=1
do_build=1
count=36
rate=20
seed=1

usage() {
  cat <<EOF
Usage: scripts/demo.sh [options]

Shows a frame's whole road: simulated board -> capbridge (example host) ->
TAP adapter -> tshark with the oaihdr plug-in, and a capture file of the
802.15.4 frames read back by tshark. Needs root (network namespace, tap
devices); installs missing Debian packages.

Options:
  --count N        frames the simulated board sends (default $count, at most
                   2147483647)
  --rate R         frames per second, fractions allowed (default $rate, at
                   most 1000000)
  --seed S         the simulator's seed (default $seed)
  --build-dir DIR  build tree to use (default out/demo)
  --no-build       use the programs already built in the build tree
  --no-install     do not install packages
  --out DIR        keep every artefact in DIR (captures, logs, decoded
                   output, and the plug-in home used by tshark); default: a
                   temporary folder removed at the end
  --help           show this text
EOF
}

fail_usage() { echo "demo: $1" >&2; echo "Try 'scripts/demo.sh --help'." >&2; exit 2; }
need_value() { [ $# -ge 2 ] && [ -n "$2" ] || fail_usage "$1 needs a value"; }

while [ $# -gt 0 ]; do
  case $1 in
    --count) need_value "$@"; count=$2; shift 2 ;;
    --rate) need_value "$@"; rate=$2; shift 2 ;;
    --seed) need_value "$@"; seed=$2; shift 2 ;;
    --build-dir) need_value "$@"; build=$2; shift 2 ;;
    --out) need_value "$@"; out=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --no-install) install=0; shift ;;
    --help|-h) usage; exit 0 ;;
    *) fail_usage "unknown option \"$1\"" ;;
  esac
done
# The limits are dumpcap's packet count and the simulator's rate.
[[ $count =~ ^[1-9][0-9]{0,9}$ ]] && [ "$count" -le 2147483647 ] \
  || fail_usage "--count wants a whole number from 1 to 2147483647"
error=$(board_simulator_options_error "$rate" "$seed")
[ -z "$error" ] || fail_usage "$error"
[ "$(id -u)" = 0 ] || { echo "demo: run as root (it makes a network namespace and tap devices)" >&2; exit 1; }

say() { printf '\n== %s\n' "$*"; }

# --- packages -----------------------------------------------------------
if [ "$install" = 1 ]; then "$root/scripts/install-deps.sh" --demo; fi

# --- build --------------------------------------------------------------
if [ "$do_build" = 1 ]; then
  say "building in $build"
  # A build tree of its own needs no tests or benchmarks; one that exists keeps its settings.
  settings=()
  [ -f "$build/CMakeCache.txt" ] || settings=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAPBRIDGE_BUILD_TESTS=OFF
                                              -DCAPBRIDGE_BUILD_BENCH=OFF)
  cmake -S "$root" -B "$build" "${settings[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target capbridge oaihdr capbridge_host board_simulator tap_peer \
    capbridge-extcap
fi
host_bin=$build/examples/capbridge_host
sim_bin=$build/examples/board_simulator
peer_bin=$build/examples/tap_peer
plugin=$build/oaihdr/oaihdr.so
extcap_bin=$build/extcap/capbridge-extcap
for f in "$host_bin" "$sim_bin" "$peer_bin" "$plugin" "$extcap_bin"; do
  [ -e "$f" ] || { echo "demo: $f is missing; build first (or drop --no-build)" >&2; exit 1; }
done
error=$(board_simulator_options_error "$rate" "$seed" "$sim_bin")
[ -z "$error" ] || fail_usage "$error"

# --- scratch space and teardown ----------------------------------------
ns="cbdemo$$"
board=qavboard0
tapdev=tapwin0
work=$(mktemp -d /tmp/capbridge-demo.XXXXXX)
chmod 755 "$work"
if [ -n "$out" ]; then mkdir -p "$out"; out=$(cd "$out" && pwd); else out=$work/out; mkdir -p "$out"; fi
pids=()

teardown() {
  local status=$?
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  board_namespace_remove "$ns"
  if [ "$out" = "$work/out" ]; then
    rm -rf "$work"
  else
    # The plug-in home goes with the artefacts, so tshark can decode them later.
    rm -rf "$out/tshark-home"; mv "$work/home" "$out/tshark-home" 2>/dev/null || true
    rm -rf "$work"
  fi
  case $status in
    0) ;;
    130) echo "demo: stopped; everything it made is removed" >&2 ;;
    *) echo "demo: FAILED (status $status); everything it made is removed" >&2 ;;
  esac
  exit "$status"
}
trap teardown EXIT
trap 'echo; echo "demo: interrupted" >&2; exit 130' INT TERM

# --- the plug-in, for an unprivileged tshark ------------------------------
# tshark run as root ignores personal plug-ins; the decoding tshark runs as
# nobody with a home of the demo's own. Capturing stays with root's dumpcap,
# which hands the frames over through a pipe.
home=$work/home
tshark_home_make "$home" "$plugin"
as_nobody() { as_tshark_user "$home" "$@"; }
as_nobody tshark -G plugins 2>/dev/null | grep -q oaihdr \
  || { echo "demo: tshark does not load the oaihdr plug-in from $home" >&2; exit 1; }
say "oaihdr plug-in installed for tshark $(wireshark_release) in $(tshark_home_plugin_dir "$home")"

# --- the namespace: a simulated board and a TAP adapter --------------------
# Discovery selects by description; libpcap gives tap devices none, so they
# are marked with interface aliases, as a user marks a board on Linux.
board_namespace_make "$ns"
board_namespace_add_board "$ns" "$board"
board_namespace_add_tap "$ns" "$tapdev" "$tap_adapter_alias"
# A tap drops what its reader has not taken once its queue (1000 frames) is
# full; on a busy machine tap_peer can fall that far behind at high rates.
ip -n "$ns" link set "$tapdev" txqueuelen 10000
say "namespace $ns"
echo "simulated board: $board, a tap device with the alias \"$board_alias\" that marks a board's RNDIS port"
echo "TAP adapter:     $tapdev, a tap device with the alias \"$tap_adapter_alias\""

wait_for() {  # file, text, seconds, what
  local deadline=$((SECONDS + $3))
  until grep -q "$2" "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "demo: $4 did not start in $3 s" >&2; cat "$1" >&2 || true; return 1; }
    sleep 0.1
  done
}

# A tap device passes on what is sent on it only while something holds its
# far end, as the program that opens a TAP-Windows adapter does.
# (Background programs start through ip netns exec directly, never through a
# function, so that $! is the program itself.)
ip netns exec "$ns" "$peer_bin" --device "$tapdev" >"$out/tap_peer.log" 2>&1 &
peer_pid=$!
pids+=($peer_pid)

# --- live decoding on the TAP adapter --------------------------------------
columns='"No.","%m","Channel","%Cus:oaihdr.channel","LQI","%Cus:oaihdr.lqi","Mode","%Cus:oaihdr.mode",'
columns+='"Band","%Cus:oaihdr.band","Side","%Cus:oaihdr.side","RSSI","%Cus:oaihdr.rssi",'
columns+='"Counter","%Cus:oaihdr.counter","CRC","%Cus:oaihdr.crc_status",'
columns+='"Security","%Cus:oaihdr.decryption_status","Connection ID","%Cus:oaihdr.connection_id",'
columns+='"Periodic ID","%Cus:oaihdr.periodic_id","PHY","%Cus:oaihdr.ble_phy","MIC","%Cus:oaihdr.encrypted_mic",'
columns+='"Carries","%p"'
# One line per frame: the frame's number, then each adapter-header field
# that the frame has, as tshark's oaihdr shows it.
# (CRC and security status speak for themselves.)
format_live='BEGIN { n = split("Channel |LQI |Mode |Band |Side |RSSI |Counter |||Connection ID |Periodic ID |PHY |MIC ", label, "|") }
{ kind = ($6 != "") ? "BLE" : ($4 != "") ? "802.15.4 mode/band" : "802.15.4"
  line = sprintf("%5s  %-18s", $1, kind)
  for (i = 1; i <= n; i++) if ($(i + 1) != "") line = line "  " label[i] $(i + 1)
  if ($15 != "" && $15 != "Frame Information") line = line "  -> " $15
  print line; fflush() }'

say "live: tshark decoding the adapter headers on $tapdev"
(
  echo "$BASHPID" >"$work/dumpcap.pid"
  exec ip netns exec "$ns" dumpcap -q -B 256 -i "$tapdev" -f "ether proto 0xfff1" -c "$count" -w - 2>"$work/dumpcap.err"
) | tee "$out/tap.pcapng" \
  | as_nobody tshark -r - -l -T tabs -o "gui.column.format:$columns" 2>"$work/tshark.err" \
  | tee "$out/decoded.tsv" | awk -F'\t' "$format_live" &
live_pid=$!
pids+=($live_pid)
# dumpcap writes "Capturing on" before it opens the device, "File:" once its
# filter is set: frames sent before that are never seen.
wait_for "$work/dumpcap.err" "^File: " 10 "dumpcap on $tapdev"
dumpcap_pid=$(cat "$work/dumpcap.pid")
pids+=($dumpcap_pid)

# --- the example host -------------------------------------------------------
ip netns exec "$ns" "$host_bin" --board "$board" --tap "$tapdev" --count "$count" --pcap "$out/radio.pcap" \
  >"$out/host.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
wait_for "$out/host.log" "^capturing on" 10 "the example host"

# --- the simulated board ----------------------------------------------------
# In the background and waited for, so that a signal to this script is acted
# on at once.
ip netns exec "$ns" "$sim_bin" --device "$board" --count "$count" --rate "$rate" --seed "$seed" --verbose \
  >"$out/simulator.log" &
sim_pid=$!
pids+=($sim_pid)
wait "$sim_pid" || { echo "demo: the board simulator failed" >&2; tail -n 3 "$out/simulator.log" >&2; exit 1; }

# The host stops by itself after the count; give it a few seconds for the
# frames that libpcap hands over late (its read timeout is one second).
deadline=$((SECONDS + 10))
while kill -0 "$host_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
if kill -0 "$host_pid" 2>/dev/null; then
  # A background program ignores SIGINT; SIGTERM takes the same clean stop.
  echo "demo: the host did not receive all $count frames; stopping it" >&2
  kill -TERM "$host_pid"
fi
host_status=0
wait "$host_pid" || host_status=$?
# dumpcap stops by itself after the count too, but on a long run it trails
# behind as fast as tshark decodes: it has time while its output grows.
still=$((SECONDS + 5)) last=-1
while kill -0 "$dumpcap_pid" 2>/dev/null && [ $SECONDS -lt $still ]; do
  size=$(stat -c %s "$out/tap.pcapng" 2>/dev/null || echo 0)
  [ "$size" = "$last" ] || { last=$size; still=$((SECONDS + 5)); }
  sleep 0.1
done
kill -TERM "$dumpcap_pid" 2>/dev/null || true
wait "$live_pid" || true

say "the example host"
cat "$out/host.log"
[ "$host_status" = 0 ] || { echo "demo: the host exited with status $host_status" >&2; exit 1; }
kill -TERM "$peer_pid" 2>/dev/null || true
wait "$peer_pid" 2>/dev/null || true
cat "$out/tap_peer.log"
tail -n 1 "$out/simulator.log"

decoded=$(grep -c . "$out/decoded.tsv" || true)
say "tshark decoded $decoded of the $count frames on $tapdev"
[ "$decoded" = "$count" ] || { cat "$work/tshark.err" >&2; exit 1; }

# --- one frame of each layout, as Wireshark shows it ------------------------
say "the dissection tree of one frame of each layout (frames 1, 3 and 4)"
as_nobody tshark -r - -O oaihdr -Y 'frame.number == 1 || frame.number == 3 || frame.number == 4' \
  <"$out/tap.pcapng" 2>/dev/null
echo "(Wireshark ships no dissector registered as \"btle_ex\", so BLE radio frames go to its own BLE dissector, btle_rf.)"

# --- the capture file, read back ------------------------------------------
say "the capture file $out/radio.pcap, read back by tshark"
# -c, not head: tshark fails on a pipe closed before its output ends.
as_nobody tshark -r - -c 6 <"$out/radio.pcap" 2>/dev/null
echo "..."
as_nobody tshark -r - -c 1 -O wpan <"$out/radio.pcap" 2>/dev/null | sed -n '/^IEEE 802.15.4/,/FCS/{/^        /d;p}'
# The file header's link type: 32 bits at offset 20, in the writer's byte order.
linktype=$(od -An -t u4 -j 20 -N 4 "$out/radio.pcap" | tr -d ' ')
records=$(as_nobody tshark -r - -T fields -e wpan.fcs_ok <"$out/radio.pcap" 2>/dev/null | grep -c . || true)
good=$(as_nobody tshark -r - -Y 'wpan.fcs_ok == 1' <"$out/radio.pcap" 2>/dev/null | grep -c . || true)
echo "$records 802.15.4 frames in the file (link type $linktype), $good with a good FCS"
[ "$linktype" = 195 ] && [ "$records" -gt 0 ] && [ "$records" = "$good" ] || exit 1

# --- the board straight into tshark: capbridge-extcap ------------------------
# The extcap program goes into the personal extcap folder of tshark's user,
# with the capture rights dumpcap has. tshark runs in the namespace, whose
# sysfs holds the board's alias.
tshark_in_ns() {  # HOME ARGUMENT...
  local h=$1; shift
  as_tshark_user_in "$ns" "$h" tshark "$@"
}
stock=$work/home-stock
tshark_home_make "$stock"
tshark_home_add_extcap "$home" "$extcap_bin"
tshark_home_add_extcap "$stock" "$extcap_bin"
ip netns exec "$ns" "$sim_bin" --device "$board" --rate 20 --seed "$seed" >"$out/extcap-simulator.log" &
pids+=($!)
say "capbridge-extcap: tshark captures $board itself, ethernet format, with the plug-in"
tshark_in_ns "$home" -i "capbridge-$board" -o "extcap.capbridge_$board.format:ethernet" -c 6 2>/dev/null \
  | tee "$out/extcap-ethernet.txt"
say "capbridge-extcap: radio format (the default), stock tshark without the plug-in"
tshark_in_ns "$stock" -i "capbridge-$board" -c 6 2>/dev/null | tee "$out/extcap-radio.txt"
[ "$(grep -c . "$out/extcap-ethernet.txt")" = 6 ] && [ "$(grep -c . "$out/extcap-radio.txt")" = 6 ] \
  || { echo "demo: tshark did not capture 6 frames through capbridge-extcap in each format" >&2; exit 1; }

say "done"
if [ "$out" != "$work/out" ]; then
  echo "artefacts in $out: tap.pcapng, radio.pcap, decoded.tsv, simulator.log, host.log, tap_peer.log, tshark-home/"
fi
