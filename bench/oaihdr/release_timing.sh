#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs inside a release chroot for releases_run.sh: tshark over the two
# captures, (a) 0xFFF1 with the plug-in and (b) plain 0x809A, interleaved, in
# summary mode and with -V, REPS times each; prints "mode case cpu..." lines.
# Usage: release_timing.sh WORK PLUGIN REPS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/lib/tshark-home.sh"
. "$here/tshark_timing.sh"
work=$1 plugin=$2 reps=$3
home=home_$(wireshark_release)
rm -rf "${work:?}/$home"
tshark_home_make "$work/$home" "$plugin"

check() {  # case, expected protocols, capture
  local got
  got=$(as_tshark_user "$work/$home" tshark -n -c 1 -r "$3" -T fields -e frame.protocols)
  [[ "$got" == *"$2"* ]] || { echo "case $1 does not dissect as expected: $got" >&2; exit 1; }
}
check a eth:ethertype:oaihdr:wpan "$work/oaihdr.pcap"
check b eth:ethertype:wpan "$work/plain.pcap"

case_args() {
  case $1 in
    a) args=("$home" -r "$work/oaihdr.pcap") ;;
    b) args=("$home" -r "$work/plain.pcap") ;;
  esac
}
declare -A wall cpu
time_cases "$reps" a b
echo "tshark $(tshark_version)"
for mode in summary verbose; do
  for c in a b; do echo "$mode $c ${cpu[$mode,$c]}"; done
done
