#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Every display filter of the README's filter table compiles in the installed
# tshark with the plug-in and matches at least one frame of the demo's
# capture: the frames the simulated board plays with the demo's default count
# and seed, captured on the board's device.
#   readme_filters_check.sh BUILD SOURCE
set -uo pipefail
build=$1 source=$2
. "$source/scripts/lib/tshark-home.sh"
. "$source/scripts/lib/board-namespace.sh"
work=$(mktemp -d /tmp/capbridge-readme-filters.XXXXXX)
chmod 755 "$work"
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}filters$$"
dumpcap_pid=""
cleanup() {
  [ -z "$dumpcap_pid" ] || kill -TERM "$dumpcap_pid" 2>/dev/null
  board_namespace_remove "$ns"
  rm -rf "$work"
}
trap cleanup EXIT
die() { echo "FAILED: $*"; exit 1; }

mapfile -t filters < <(sed -n '/^## Display filters/,/^## /p' "$source/README.md" \
  | sed -n 's/^| `\([^`]*\)` | .* |$/\1/p')
[ "${#filters[@]}" -ge 10 ] || die "found ${#filters[@]} filters in the README's table: $(printf '[%s] ' "${filters[@]}")"

count=$(sed -n 's/^count=\([0-9]*\)$/\1/p' "$source/scripts/demo.sh")
seed=$(sed -n 's/^seed=\([0-9]*\)$/\1/p' "$source/scripts/demo.sh")
[ -n "$count" ] && [ -n "$seed" ] || die "cannot read the demo's default count and seed"

board_namespace_make "$ns" && board_namespace_add_board "$ns" qavboard0 || die "cannot make the namespace"
capture=$work/demo.pcapng
ip netns exec "$ns" dumpcap -q -i qavboard0 -c "$count" -w "$capture" 2>"$work/dumpcap.err" &
dumpcap_pid=$!
# dumpcap names its file once the capture runs: frames before that are lost.
for _ in $(seq 100); do grep -q '^File: ' "$work/dumpcap.err" && break; sleep 0.1; done
grep -q '^File: ' "$work/dumpcap.err" || die "dumpcap did not start: $(cat "$work/dumpcap.err")"
ip netns exec "$ns" "$build/examples/board_simulator" --device qavboard0 --count "$count" --seed "$seed" \
  --rate 1000 >/dev/null || die "the board simulator failed"
for _ in $(seq 100); do kill -0 "$dumpcap_pid" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$dumpcap_pid" 2>/dev/null && wait "$dumpcap_pid" \
  || die "dumpcap did not capture $count frames: $(cat "$work/dumpcap.err")"
dumpcap_pid=""
chmod 644 "$capture"

home=$work/home
tshark_home_make "$home" "$build/oaihdr/oaihdr.so" || die "cannot make tshark's home"
failures=0
for filter in "${filters[@]}"; do
  matched=$(as_tshark_user "$home" tshark -r "$capture" -Y "$filter" 2>"$work/tshark.err")
  status=$?
  frames=$(grep -c . <<<"$matched")
  if [ "$status" != 0 ]; then
    echo "FAILED: $filter does not compile: $(tr '\n' ' ' <"$work/tshark.err")"; failures=$((failures + 1))
  elif [ "$frames" = 0 ]; then
    echo "FAILED: $filter matches none of the demo's $count frames"; failures=$((failures + 1))
  else
    echo "ok: $filter matches $frames frames"
  fi
done
[ "$failures" = 0 ] && echo "README filters: all ${#filters[@]} match"
