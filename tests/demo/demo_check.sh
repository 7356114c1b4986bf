#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs scripts/demo.sh on an existing build and checks what came out against
# what the simulated board sent: tshark's oaihdr decoded every frame on the
# TAP adapter with the simulator's values, and the capture file holds exactly
# the 802.15.4 radio frames, each with a good FCS.
#   demo_check.sh BUILD SOURCE [COUNT RATE]
set -euo pipefail
build=$1 source=$2 count=${3:-36} rate=${4:-100}
. "$source/scripts/lib/tshark-home.sh"
out=$(mktemp -d /tmp/capbridge-demo-check.XXXXXX)
chmod 755 "$out"
trap 'rm -rf "$out"' EXIT
failures=0
check() {  # description, condition...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

"$source/scripts/demo.sh" --no-install --no-build --build-dir "$build" --count "$count" --rate "$rate" --seed 7 \
  --out "$out" >"$out/demo.txt" 2>&1 || { cat "$out/demo.txt"; echo "FAILED: demo.sh exited with $?"; exit 1; }
ns=$(sed -n 's/^== namespace //p' "$out/demo.txt")
check "the demo says its board is simulated" grep -q "^simulated board: " "$out/demo.txt"
check "the demo's namespace $ns is gone" bash -c "! ip netns list | grep -qw '$ns'"

home=$out/tshark-home
as_nobody() { as_tshark_user "$home" "$@"; }
fields=(channel lqi mode band side rssi counter crc_status decryption_status connection_id periodic_id ble_phy
        encrypted_mic)
tshark_args=(-T fields -E separator=, -E occurrence=f)
for f in "${fields[@]}"; do tshark_args+=(-e "oaihdr.$f"); done

# --- every frame the simulator sent, decoded with its values --------------
mapfile -t sent < <(grep '^frame=' "$out/simulator.log")
mapfile -t decoded < <(as_nobody tshark -r - -Y oaihdr "${tshark_args[@]}" <"$out/tap.pcapng" 2>/dev/null)
check "the simulator sent $count frames" [ "${#sent[@]}" = "$count" ]
check "tshark decoded $count oaihdr frames on the TAP adapter" [ "${#decoded[@]}" = "$count" ]

mismatches=0
for i in "${!sent[@]}"; do
  declare -A want=()
  for pair in ${sent[$i]}; do want[${pair%%=*}]=${pair#*=}; done
  IFS=, read -r -a got <<<"${decoded[$i]:-},"
  for j in "${!fields[@]}"; do
    expected=${want[${fields[$j]}]:-}
    actual=${got[$j]:-}
    # tshark shows hexadecimal fields as 0x..; compare numbers, not texts.
    if [ -n "$expected" ] && [ -n "$actual" ]; then [ $((actual)) = $((expected)) ] && continue
    elif [ -z "$expected" ] && [ -z "$actual" ]; then continue; fi
    echo "  frame $((i + 1)) ${fields[$j]}: sent '${expected}', decoded '${actual}'"
    mismatches=$((mismatches + 1))
  done
  unset want
done
check "every decoded field equals what the simulator sent" [ "$mismatches" = 0 ]

# The sniffer time's text, in order, for the 802.15.4 frames.
sent_times=$(grep -o 'snftime=[0-9:.]*' "$out/simulator.log" | cut -d= -f2)
shown_times=$(as_nobody tshark -r - -O oaihdr <"$out/tap.pcapng" 2>/dev/null | sed -n 's/.*Sniffer Time: .* Time: //p')
check "the sniffer time texts are those sent" [ -n "$sent_times" ] && [ "$sent_times" = "$shown_times" ]

# Every layout pair the cycle promises: idKind connection/periodic/other by
# decryption status 0/1/2, and both 802.15.4 layouts.
combos=$(grep -o 'kind=2 .*' "$out/simulator.log" | sed -E 's/.*decryption_status=([0-9]+) idkind=([0-9]+).*/\2:\1/' \
  | sed -E 's/^([2-9]|[1-9][0-9]+):/o:/' | sort -u | tr '\n' ' ')
check "BLE frames went out with every idKind and decryption status" [ "$combos" = "0:0 0:1 0:2 1:0 1:1 1:2 o:0 o:1 o:2 " ]
kinds=$(grep -o ' kind=[01] ' "$out/simulator.log" | sort -u | tr -d ' \n')
check "802.15.4 frames went out in both layouts" [ "$kinds" = "kind=0kind=1" ]

# --- the host's account ----------------------------------------------------
wpan_sent=$(grep -c ' kind=[01] ' "$out/simulator.log")
ble_sent=$(grep -c ' kind=2 ' "$out/simulator.log")
check "the host forwarded all $count frames" grep -Eq "forwarded to tapwin0: +$count\$" "$out/host.log"
check "the host counted the BLE frames" grep -Eq "BLE \(kind 2\): +$ble_sent\$" "$out/host.log"
check "the host wrote the $wpan_sent 802.15.4 frames" grep -Eq "written to .*: +$wpan_sent\$" "$out/host.log"
check "the TAP adapter's far end read all $count frames" grep -q "read $count frames" "$out/tap_peer.log"

# --- the capture file --------------------------------------------------------
linktype=$(od -An -t u4 -j 20 -N 4 "$out/radio.pcap" | tr -d ' ')
check "the capture file has link type 195" [ "$linktype" = 195 ]
mapfile -t records < <(as_nobody tshark -r - -T fields -e wpan.seq_no -e wpan.fcs -e wpan.fcs_ok <"$out/radio.pcap" 2>/dev/null)
mapfile -t on_tap < <(as_nobody tshark -r - -Y wpan -T fields -e wpan.seq_no -e wpan.fcs -e wpan.fcs_ok <"$out/tap.pcapng" 2>/dev/null)
check "the capture file holds the $wpan_sent 802.15.4 frames" [ "${#records[@]}" = "$wpan_sent" ]
bad=$(printf '%s\n' "${records[@]}" | awk -F'\t' '$3 != "1"' | wc -l)
check "every record has a good FCS" [ "$bad" = 0 ]
check "the records are the radio frames forwarded, in order" [ "${records[*]}" = "${on_tap[*]}" ]

if [ "$failures" != 0 ]; then
  echo "--- demo output"; cat "$out/demo.txt"
  exit 1
fi
echo "demo smoke test: ok"
