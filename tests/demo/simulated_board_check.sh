#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The simulated board command as a user runs it, installed with the examples
# (it finds the simulator and its namespace functions beside itself): it
# makes its namespace with a board that the extcap program lists, plays
# frames into it, refuses a namespace that exists, and on Ctrl-C (SIGINT to
# its process group, as a terminal sends it) or SIGTERM ends with status 0,
# leaving no namespace and no process behind.
#   simulated_board_check.sh BUILD EXTCAP
set -uo pipefail
build=$1 extcap=$2
work=$(mktemp -d /tmp/capbridge-simulated-board.XXXXXX)
cmake --install "$build" --prefix "$work/prefix" --component examples >"$work/install.log" \
  || { cat "$work/install.log"; echo "FAILED: cannot install the examples"; exit 1; }
command=$work/prefix/bin/capbridge-simulated-board
ns_base="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}simboard$$"
board_pid=""
cleanup() {
  [ -z "$board_pid" ] || kill -TERM "$board_pid" 2>/dev/null
  for ns in "$ns_base"-INT "$ns_base"-TERM "$ns_base"-taken; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# Polls a command for up to SECONDS; true once it succeeds.
within() {  # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}
has_namespace() { ip netns list | awk '{print $1}' | grep -qxF "$1"; }
received() {  # namespace, at least
  [ "$(ip netns exec "$1" cat /sys/class/net/qavboard0/statistics/rx_packets 2>/dev/null || echo 0)" -ge "$2" ]
}

for signal in INT TERM; do
  ns=$ns_base-$signal log=$work/$signal.log
  # Job control gives it a process group of its own, as a terminal does.
  set -m
  "$command" --namespace "$ns" --rate 50 >"$log" 2>&1 &
  board_pid=$!
  set +m
  if ! within 10 grep -q 'Ctrl-C stops it' "$log"; then
    fail "$signal: the command did not start"; cat "$log"; kill -TERM "$board_pid"; board_pid=""; continue
  fi
  inside=$(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')
  listing=$(ip netns exec "$ns" "$extcap" --extcap-interfaces 2>&1)
  grep -qF '{value=capbridge-qavboard0}{display=Orvanta sniffer board (qavboard0)}' <<<"$listing" \
    || fail "$signal: the extcap program does not list the board: $listing"
  within 10 received "$ns" 5 || fail "$signal: fewer than 5 frames reached qavboard0"
  grep -qF "sudo ip netns exec $ns " "$log" || fail "$signal: the command does not say how Wireshark sees the board"

  if [ "$signal" = INT ]; then kill -INT -- "-$board_pid"; else kill -TERM "$board_pid"; fi
  ended=0
  within 10 bash -c "! kill -0 $board_pid 2>/dev/null" && ended=1
  if [ "$ended" = 1 ]; then
    wait "$board_pid"; status=$?
    [ "$status" = 0 ] || fail "$signal: status $status, not 0"
  else
    fail "$signal: still running 10 s after the signal"; kill -KILL "$board_pid"
  fi
  board_pid=""
  ! has_namespace "$ns" || fail "$signal: the namespace $ns is left"
  for pid in $inside; do
    [ ! -d "/proc/$pid" ] || fail "$signal: process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) still runs"
  done
  grep -q 'are removed' "$log" || fail "$signal: the command does not say it removed the board"
  [ "$failures" = 0 ] && echo "ok: $signal stops the simulated board and removes it" || cat "$log"
done

# A namespace of that name is somebody else's: left alone, status 1.
ip netns add "$ns_base-taken"
"$command" --namespace "$ns_base-taken" >"$work/taken.log" 2>&1
status=$?
[ "$status" = 1 ] && grep -q 'exists already' "$work/taken.log" \
  || { fail "a namespace that exists gave status $status"; cat "$work/taken.log"; }
has_namespace "$ns_base-taken" || fail "the namespace that existed was removed"

[ "$failures" = 0 ] && echo "simulated board: ok"
