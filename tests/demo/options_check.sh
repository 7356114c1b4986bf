#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The example programs refuse bad options with a message and exit status 2,
# and explain themselves with --help (status 0).
#   options_check.sh HOST SIMULATOR TAP_PEER DEMO SIMULATED_BOARD
set -uo pipefail
host=$1 simulator=$2 peer=$3 demo=$4 board=$5
failures=0
expect() {  # status, program, arguments...
  local want=$1; shift
  local err status
  err=$("$@" 2>&1 >/dev/null); status=$?
  if [ "$status" != "$want" ]; then
    echo "FAILED: $* gave status $status, not $want"; failures=$((failures + 1))
  elif [ "$want" = 2 ] && [ -z "$err" ]; then
    echo "FAILED: $* gave no message"; failures=$((failures + 1))
  else
    echo "ok: $* -> $status${err:+: ${err%%$'\n'*}}"
  fi
}
for program in "$host" "$simulator" "$peer" "$demo" "$board"; do
  expect 0 "$program" --help
  expect 2 "$program" --no-such-option
done
expect 2 "$host" --count
expect 2 "$host" --count 0
expect 2 "$host" --count 12x
expect 2 "$host" --count -3
expect 2 "$host" --duration abc
expect 2 "$host" --duration 0
expect 2 "$host" --board ""
expect 2 "$host" --pcap
expect 2 "$host" --tap tap0 --no-forward
expect 2 "$host" --disable-bindings --disable-bindings-except-ipv6
expect 2 "$simulator"
expect 2 "$simulator" --device tap0 --rate fast
expect 2 "$simulator" --device tap0 --rate -1
expect 2 "$simulator" --device tap0 --count 1.5
expect 2 "$simulator" --device tap0 --seed
expect 2 "$simulator" --device tap0 --board 1000
expect 2 "$simulator" --device tap0 --parent 0
expect 0 "$simulator" --check --rate 5 --seed 18446744073709551615
expect 2 "$simulator" --check --seed 18446744073709551616
expect 2 "$peer"
expect 2 "$demo" --count 0
expect 2 "$demo" --rate x
expect 2 "$demo" --count 2147483648
expect 2 "$demo" --rate 1000001
expect 2 "$board" --rate 0
expect 2 "$board" --seed -1
expect 2 "$board" --device "a/b"
expect 2 "$board" --device sixteen-letters0
expect 2 "$board" --namespace ../x
expect 2 "$board" --namespace -x
expect 2 "$board" --device -x
expect 2 "$board" --device help
expect 2 "$board" --device lo
expect 2 "$board" --boards 0
expect 2 "$board" --boards 17
expect 2 "$board" --boards 2 --device usb
expect 2 "$board" --boards 2 --device abcdefghijklmn9
# Well-formed, but the device does not exist: a runtime failure, not a usage one.
expect 1 "$simulator" --device cbtnosuchdev0 --count 1
[ "$failures" = 0 ] && echo "options: ok"
