#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# capbridge-simulated-board: sniffer boards to try capbridge and Wireshark
# without hardware. Makes a network namespace of its own with tap devices
# that discovery lists as boards, plays a board's frames into each until
# stopped (Ctrl-C or SIGTERM), then removes the namespace and the devices.
# Nothing outside the namespace sees the frames. Needs root.
set -euo pipefail

here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
# Installed, the namespace functions and the simulator sit beside this
# program; in the source tree, the simulator comes from a build (--simulator).
for lib in "$here/../share/capbridge-examples/board-namespace.sh" "$here/../../scripts/lib/board-namespace.sh"; do
  if [ -f "$lib" ]; then . "$lib"; break; fi
done
[ -n "${board_alias:-}" ] || { echo "$(basename "$0"): board-namespace.sh not found beside $here" >&2; exit 1; }
namespace=capbridge-sim
device=qavboard0
boards=1
max_boards=16
rate=10
seed=1
simulator=""
for candidate in "$here/capbridge-board-simulator" "$(command -v capbridge-board-simulator || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then simulator=$candidate; break; fi
done
me=$(basename "$0")

usage() {
  cat <<EOF
Usage: sudo $me [options]

Plays simulated Orvanta sniffer boards until Ctrl-C: tap devices marked as
boards' RNDIS ports, in a network namespace of its own, which is removed
again at the end. Wireshark and tshark list the boards (through
capbridge-extcap) when they run in that namespace; run them as yourself, as
root they skip your personal plug-in and extcap folders:

  sudo ip netns exec $namespace sudo -u "\$USER" wireshark

Options:
  --namespace NAME  the network namespace (default $namespace)
  --device NAME     the first board's device (default $device); further
                    boards count its number up (qavboard1, qavboard2, ...)
  --boards N        boards to play, each its own device and frames (board K
                    plays seed S+K), from 1 to $max_boards (default $boards)
  --rate R          frames per second of each board, fractions allowed
                    (default $rate, at most 1000000)
  --seed S          the simulator's seed (default $seed)
  --simulator PATH  the board simulator program (default: the installed
                    capbridge-board-simulator)
  --help            show this text
EOF
}

fail_usage() { echo "$me: $1" >&2; echo "Try '$me --help'." >&2; exit 2; }
need_value() { [ $# -ge 2 ] && [ -n "$2" ] || fail_usage "$1 needs a value"; }

while [ $# -gt 0 ]; do
  case $1 in
    --namespace) need_value "$@"; namespace=$2; shift 2 ;;
    --device) need_value "$@"; device=$2; shift 2 ;;
    --boards) need_value "$@"; boards=$2; shift 2 ;;
    --rate) need_value "$@"; rate=$2; shift 2 ;;
    --seed) need_value "$@"; seed=$2; shift 2 ;;
    --simulator) need_value "$@"; simulator=$2; shift 2 ;;
    --help|-h) usage; exit 0 ;;
    *) fail_usage "unknown option \"$1\"" ;;
  esac
done
# A leading '-' would read as an option to ip and grep, a leading '.' as a
# folder of /run/netns.
[[ $namespace =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$ ]] \
  || fail_usage "--namespace wants up to 64 letters, digits, '_', '-' or '.', not starting with '-' or '.', not \"$namespace\""
[[ $boards =~ ^[1-9][0-9]*$ ]] && [ "$boards" -le "$max_boards" ] \
  || fail_usage "--boards wants a number of boards from 1 to $max_boards, not \"$boards\""
devices=("$device")
if [ "$boards" -gt 1 ]; then
  [[ $device =~ ^(.*[^0-9])([0-9]{1,3})$ ]] \
    || fail_usage "--device wants a name that ends in a number with --boards $boards (as qavboard0), not \"$device\""
  for ((k = 1; k < boards; k++)); do devices+=("${BASH_REMATCH[1]}$((10#${BASH_REMATCH[2]} + k))"); done
fi
for name in "${devices[@]}"; do
  [[ $name =~ ^[A-Za-z0-9_][A-Za-z0-9_.-]{0,14}$ ]] \
    || fail_usage "--device wants device names of up to 15 letters, digits, '_', '-' or '.', not starting with '-' or '.', not \"$name\""
  # Names the kernel keeps for itself, the namespace's loopback, and what
  # reads as a request for help.
  case $name in
    all|default|lo|help) fail_usage "--device: \"$name\" cannot be a board's device; choose another name (as qavboard0)" ;;
  esac
done
error=$(board_simulator_options_error "$rate" "$seed")
[ -z "$error" ] || fail_usage "$error"
[ -n "$simulator" ] && [ -x "$simulator" ] \
  || { echo "$me: no board simulator; install capbridge-examples or pass --simulator build/examples/board_simulator" >&2; exit 1; }
# The simulator knows the limits of its own options.
error=$(board_simulator_options_error "$rate" "$seed" "$simulator")
[ -z "$error" ] || fail_usage "$error"
[ "$(id -u)" = 0 ] || { echo "$me: run as root, e.g. with sudo (it makes a network namespace and a tap device)" >&2; exit 1; }

made=0
sim_pids=()
teardown() {
  local status=$?
  trap - EXIT INT TERM
  for pid in "${sim_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Only what this run made: a namespace of that name that existed is
  # somebody else's.
  if [ "$made" = 1 ]; then
    board_namespace_remove "$namespace"
    echo "$me: the simulated boards and the namespace $namespace are removed"
  fi
  exit "$status"
}
trap teardown EXIT
# Ctrl-C and SIGTERM are how it is meant to end; one that comes while the
# namespace is being made is acted on once it is known whether it was.
stop=0
trap 'stop=1' INT TERM
# ip netns add refuses a name that exists, also one another run took a
# moment ago: it is the check.
if ! error=$(ip netns add "$namespace" 2>&1); then
  if grep -q 'File exists' <<<"$error"; then
    echo "$me: the network namespace $namespace exists already (another simulated board, or one whose" \
         "command was killed?); choose another with --namespace, or end what runs in it and remove it:" \
         "sudo ip netns pids $namespace | sudo xargs -r kill; sudo ip netns del $namespace" >&2
  else
    echo "$me: cannot make the network namespace $namespace: $error" >&2
  fi
  exit 1
fi
made=1
trap 'exit 0' INT TERM
[ "$stop" = 0 ] || exit 0

error=$(board_namespace_prepare "$namespace" 2>&1) \
  || { echo "$me: cannot set up the network namespace $namespace: $error" >&2; exit 1; }
for name in "${devices[@]}"; do
  error=$(board_namespace_add_board "$namespace" "$name" 2>&1) \
    || { echo "$me: cannot make the board's device $name: $error" >&2; exit 1; }
done
# Started through ip netns exec directly, so that $! is the simulator itself,
# a child of this shell: --parent ends it should this shell be killed.
for ((k = 0; k < boards; k++)); do
  ip netns exec "$namespace" "$simulator" --device "${devices[k]}" --rate "$rate" --seed "$seed" --board "$k" \
    --parent "$$" &
  sim_pids+=($!)
done

user=${SUDO_USER:-}
[ -n "$user" ] && [ "$user" != root ] || user=$(logname 2>/dev/null || true)
if [ -n "$user" ] && [ "$user" != root ]; then
  as_user="sudo -u $(printf %q "$user")"
else
  as_user="sudo -u YOUR-USER"
fi
if [ "$boards" = 1 ]; then
  echo "simulated board $device in the network namespace $namespace, $rate frames a second; Ctrl-C stops it"
else
  echo "$boards simulated boards ${devices[*]} in the network namespace $namespace, $rate frames a second" \
       "each; Ctrl-C stops it"
fi
interfaces=$(printf ' -i capbridge-%s' "${devices[@]}")
cat <<EOF
Wireshark lists each as "Orvanta sniffer board (DEVICE)" when it runs in that namespace;
run it as yourself, since as root it skips your personal plug-in and extcap folders:
  sudo ip netns exec $namespace $as_user wireshark
tshark the same way:
  sudo ip netns exec $namespace $as_user tshark$interfaces
EOF
# Waited for in the background, so that a signal is acted on at once. A board
# pulled out (its device deleted) ends its own simulator only: the others play
# on, and the command ends with the last of them.
while [ ${#sim_pids[@]} -gt 0 ]; do
  ended="" status=0
  wait -n -p ended "${sim_pids[@]}" || status=$?
  [ -n "$ended" ] || break
  for k in "${!sim_pids[@]}"; do
    [ "${sim_pids[k]}" = "$ended" ] || continue
    echo "$me: the simulator of ${devices[k]} ended (status $status)" >&2
    unset 'sim_pids[k]'
  done
done
exit 1
