#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs inside a release chroot for releases_run.sh: tshark over the two
# captures, (a) 0xFFF1 with the plug-in and (b) plain 0x809A, interleaved, in
# summary mode and with -V, REPS times each; prints "mode case cpu..." lines.
# With VALGRIND (a valgrind launcher) and IR_FRAMES also "instructions mode
# case N", N a frame, over the ir_ captures.
# Usage: release_timing.sh WORK PLUGIN REPS
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/../../scripts/lib/tshark-home.sh"
. "$here/tshark_timing.sh"
work=$1 plugin=$2 reps=$3
home=home_$(wireshark_release)
rm -rf "${work:?}/$home"
tshark_home_make "$work/$home" "$plugin"

dissects_as a '*eth:ethertype:oaihdr:wpan*' "$home" -r "$work/oaihdr.pcap"
dissects_as b '*eth:ethertype:wpan*' "$home" -r "$work/plain.pcap"

case_args() {
  case $1 in
    a) args=("$home") capture=oaihdr ;;
    b) args=("$home") capture=plain ;;
  esac
}
declare -A wall cpu
time_cases "$reps" a b
echo "tshark $(tshark_version)"
for mode in summary verbose; do
  for c in a b; do echo "$mode $c ${cpu[$mode,$c]}"; done
done
[ -n "${VALGRIND:-}" ] || exit 0
declare -A per_frame
count_cases "$IR_FRAMES" a b
for mode in summary verbose; do
  for c in a b; do echo "instructions $mode $c ${per_frame[$mode,$c]}"; done
done
