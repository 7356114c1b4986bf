#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The simulated board command as a user runs it, installed with the examples
# (it finds the simulator and its namespace functions beside itself): it
# makes its namespace with a board that the extcap program lists, plays
# frames into it, and on Ctrl-C (SIGINT to its process group, as a terminal
# sends it) or SIGTERM ends with status 0, leaving no namespace and no
# process behind. Several boards each play their own frames; a namespace
# that exists, also one taken by a run started at the same moment, is left
# alone; killed outright, its simulators end, and the advice of the next run
# removes what is left.
#   simulated_board_check.sh BUILD EXTCAP
set -uo pipefail
build=$1 extcap=$2
work=$(mktemp -d /tmp/capbridge-simulated-board.XXXXXX)
cmake --install "$build" --prefix "$work/prefix" --component examples >"$work/install.log" \
  || { cat "$work/install.log"; echo "FAILED: cannot install the examples"; exit 1; }
command=$work/prefix/bin/capbridge-simulated-board
ns_base="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}simboard$$"
board_pid=""
started=()
cleanup() {
  [ -z "$board_pid" ] || kill -TERM "$board_pid" 2>/dev/null
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  for ns in "$ns_base"-INT "$ns_base"-TERM "$ns_base"-taken "$ns_base"-race "$ns_base"-two "$ns_base"-killed \
            "$ns_base"-seed; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -KILL 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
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
received() {  # namespace, at least[, device]
  [ "$(ip netns exec "$1" cat "/sys/class/net/${3:-qavboard0}/statistics/rx_packets" 2>/dev/null || echo 0)" -ge "$2" ]
}
# Starts the command in the background, as a job of its own; its PID in
# started_pid.
start() {  # log, command...
  local log=$1; shift
  set -m
  "$@" >"$log" 2>&1 &
  started_pid=$!
  set +m
  started+=("$started_pid")
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# A process that has ended, also one left unreaped by a parent that went.
gone() { [ ! -d "/proc/$1" ] || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
ready() { within 10 grep -q 'Ctrl-C stops it' "$1"; }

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
  grep -qF "sudo ip netns exec $ns sudo -u " "$log" && ! grep -qF -- "-u root" "$log" \
    || fail "$signal: the command does not say how to run Wireshark as a user in the namespace"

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


# Two runs given one name at the same moment: one plays, the other refuses
# and leaves the namespace to it. A few tries, as the race is short.
ns=$ns_base-race
for try in 1 2 3; do
  start "$work/race-a.log" "$command" --namespace "$ns" --rate 50; a=$started_pid
  start "$work/race-b.log" "$command" --namespace "$ns" --rate 50; b=$started_pid
  if ! within 10 bash -c "! kill -0 $a 2>/dev/null || ! kill -0 $b 2>/dev/null"; then
    fail "race $try: neither run refused the name the other has"; break
  fi
  if ended "$a"; then loser=$a winner=$b winner_log=$work/race-b.log lost_log=$work/race-a.log
  else loser=$b winner=$a winner_log=$work/race-a.log lost_log=$work/race-b.log; fi
  wait "$loser"; status=$?
  [ "$status" = 1 ] && grep -q 'exists already' "$lost_log" \
    || { fail "race $try: the refused run gave status $status"; cat "$lost_log"; }
  ready "$winner_log" || { fail "race $try: the other run did not start"; cat "$winner_log"; }
  has_namespace "$ns" || fail "race $try: the refused run removed the namespace of the one that plays"
  before=$(ip netns exec "$ns" cat /sys/class/net/qavboard0/statistics/rx_packets 2>/dev/null || echo 0)
  within 10 received "$ns" $((before + 3)) || fail "race $try: the board that won stopped playing"
  kill -TERM "$winner"; wait "$winner"; status=$?
  [ "$status" = 0 ] || fail "race $try: the run that played ended with status $status"
  ! has_namespace "$ns" || fail "race $try: the namespace is left after the run that made it ended"
  [ "$failures" = 0 ] || break
done
[ "$failures" = 0 ] && echo "ok: of two runs given one name, one plays and the other leaves it alone"

# Two boards: each listed, each playing, each with frames of its own (from
# board 1 on, a board names itself in its BLE advertisements); the hint
# names the user who ran sudo.
ns=$ns_base-two
start "$work/two.log" env SUDO_USER=nobody "$command" --namespace "$ns" --boards 2 --rate 50; two=$started_pid
if ready "$work/two.log"; then
  listing=$(ip netns exec "$ns" "$extcap" --extcap-interfaces 2>&1)
  for k in 0 1; do
    grep -qF "{value=capbridge-qavboard$k}{display=Orvanta sniffer board (qavboard$k)}" <<<"$listing" \
      || fail "two boards: the extcap program does not list qavboard$k: $listing"
    # A whole cycle of the board's frames (18).
    timeout 30 ip netns exec "$ns" dumpcap -q -i "qavboard$k" -c 18 -w "$work/two-$k.pcapng" 2>"$work/dumpcap.err" \
      || fail "two boards: no 18 frames on qavboard$k: $(cat "$work/dumpcap.err")"
  done
  grep -aq 'OAI board simulator' "$work/two-0.pcapng" && ! grep -aq 'OAI board simulator 1' "$work/two-0.pcapng" \
    || fail "two boards: qavboard0 does not play the first board's frames"
  grep -aq 'OAI board simulator 1' "$work/two-1.pcapng" || fail "two boards: qavboard1 does not play frames of its own"
  grep -qF "sudo ip netns exec $ns sudo -u nobody wireshark" "$work/two.log" \
    || { fail "two boards: the hint does not run Wireshark as the user who ran sudo"; cat "$work/two.log"; }
  sims=$(ip netns pids "$ns")
  [ "$(wc -w <<<"$sims")" = 2 ] || fail "two boards: not two simulators in the namespace: $sims"
  # One board pulled out: the other plays on, and the command with it.
  ip netns exec "$ns" ip link del qavboard1
  within 10 grep -q 'the simulator of qavboard1 ended' "$work/two.log" \
    || fail "two boards: the end of qavboard1's simulator is not told"
  before=$(ip netns exec "$ns" cat /sys/class/net/qavboard0/statistics/rx_packets)
  within 10 received "$ns" $((before + 10)) qavboard0 || fail "two boards: qavboard0 stopped with qavboard1"
  ! ended "$two" || fail "two boards: the command ended with one board pulled out"
  kill -TERM "$two"; wait "$two"; status=$?
  [ "$status" = 0 ] || fail "two boards: status $status after SIGTERM"
  ! has_namespace "$ns" || fail "two boards: the namespace is left"
  for pid in $sims; do gone "$pid" || fail "two boards: simulator $pid still runs"; done
else
  fail "two boards: the command did not start"; cat "$work/two.log"
fi
[ "$failures" = 0 ] && echo "ok: two boards play their own frames, one pulled out leaves the other playing, and they end together"

# Killed outright: its simulators end with it; the namespace stays, and the
# next run's advice ends what still runs in it (here a stand-in for a
# Wireshark left there) and removes it.
ns=$ns_base-killed
start "$work/killed.log" "$command" --namespace "$ns" --boards 2 --rate 50; killed=$started_pid
if ready "$work/killed.log"; then
  sims=$(ip netns pids "$ns")
  ip netns exec "$ns" sleep 600 &
  leftover=$!
  started+=("$leftover")
  kill -KILL "$killed"; wait "$killed" 2>/dev/null
  for pid in $sims; do within 10 gone "$pid" || fail "killed: simulator $pid plays on after the command was killed"; done
  "$command" --namespace "$ns" >"$work/again.log" 2>&1; status=$?
  advice=$(sed -n 's/.*remove it: //p' "$work/again.log")
  [ "$status" = 1 ] && [ -n "$advice" ] || { fail "killed: the next run gave status $status"; cat "$work/again.log"; }
  # Run as root here, where sudo is not needed.
  bash -c "${advice//sudo /}" || fail "killed: the advice failed: $advice"
  ! has_namespace "$ns" || fail "killed: the advice left the namespace: $advice"
  within 10 gone "$leftover" || fail "killed: the advice left a process running in the namespace: $advice"
  wait "$leftover" 2>/dev/null
else
  fail "killed: the command did not start"; cat "$work/killed.log"
fi
[ "$failures" = 0 ] && echo "ok: killed outright, it leaves nothing playing, and its advice removes the rest"

# A seed the simulator cannot take is refused before anything is made.
"$command" --namespace "$ns_base-seed" --seed 18446744073709551616 >"$work/seed.log" 2>&1; status=$?
[ "$status" = 2 ] && grep -q -- '--seed' "$work/seed.log" \
  || { fail "a seed beyond 64 bits gave status $status"; cat "$work/seed.log"; }
! has_namespace "$ns_base-seed" || fail "a seed beyond 64 bits left a namespace"

[ "$failures" = 0 ] && echo "simulated board: ok"
