#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# capbridge-simulated-board: a sniffer board to try capbridge and Wireshark
# without hardware. Makes a network namespace of its own with a tap device
# that discovery lists as a board, plays a board's frames into it until
# stopped (Ctrl-C or SIGTERM), then removes the namespace and the device.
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

Plays a simulated Orvanta sniffer board until Ctrl-C: a tap device marked as
a board's RNDIS port, in a network namespace of its own, which is removed
again at the end. Wireshark and tshark list the board (through
capbridge-extcap) when they run in that namespace:

  sudo ip netns exec $namespace sudo -u "\$USER" wireshark

Options:
  --namespace NAME  the network namespace (default $namespace)
  --device NAME     the board's device (default $device)
  --rate R          frames per second, fractions allowed (default $rate, at
                    most 1000000)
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
    --rate) need_value "$@"; rate=$2; shift 2 ;;
    --seed) need_value "$@"; seed=$2; shift 2 ;;
    --simulator) need_value "$@"; simulator=$2; shift 2 ;;
    --help|-h) usage; exit 0 ;;
    *) fail_usage "unknown option \"$1\"" ;;
  esac
done
[[ $namespace =~ ^[A-Za-z0-9_.-]{1,64}$ ]] && [[ $namespace != .* ]] \
  || fail_usage "--namespace wants up to 64 letters, digits, '_', '-' or '.', not \"$namespace\""
[[ $device =~ ^[A-Za-z0-9_.-]{1,15}$ ]] && [[ $device != .* ]] \
  || fail_usage "--device wants a device name of up to 15 letters, digits, '_', '-' or '.', not \"$device\""
error=$(board_simulator_options_error "$rate" "$seed")
[ -z "$error" ] || fail_usage "$error"
[ -n "$simulator" ] && [ -x "$simulator" ] \
  || { echo "$me: no board simulator; install capbridge-examples or pass --simulator build/examples/board_simulator" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "$me: run as root, e.g. with sudo (it makes a network namespace and a tap device)" >&2; exit 1; }
if ip netns list | awk '{print $1}' | grep -qxF "$namespace"; then
  echo "$me: the network namespace $namespace exists already (another simulated board?);" \
       "choose another with --namespace, or remove it: sudo ip netns del $namespace" >&2
  exit 1
fi

sim_pid=""
teardown() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  board_namespace_remove "$namespace"
  echo "$me: the simulated board and the namespace $namespace are removed"
  exit "$status"
}
trap teardown EXIT
# Ctrl-C and SIGTERM are how it is meant to end.
trap 'exit 0' INT TERM

board_namespace_make "$namespace"
board_namespace_add_board "$namespace" "$device"
# Started through ip netns exec directly, so that $! is the simulator itself.
ip netns exec "$namespace" "$simulator" --device "$device" --rate "$rate" --seed "$seed" &
sim_pid=$!

user=${SUDO_USER:-$(id -un)}
as_user="sudo -u $user "
[ "$user" != root ] || as_user=""
cat <<EOF
simulated board $device in the network namespace $namespace, $rate frames a second; Ctrl-C stops it
Wireshark lists it as "Orvanta sniffer board ($device)" when it runs in that namespace:
  sudo ip netns exec $namespace ${as_user}wireshark
tshark the same way:
  sudo ip netns exec $namespace ${as_user}tshark -i capbridge-$device
EOF
# Waited for in the background, so that a signal is acted on at once.
status=0
wait "$sim_pid" || status=$?
sim_pid=""
echo "$me: the board simulator ended (status $status)" >&2
exit 1
