# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced by the scripts that play simulated sniffer boards (the demo, the
# simulated board command, the tests): a network namespace of their own with
# tap devices in it, marked as a user marks a board on Linux. Needs root.

# The interface aliases that discovery selects by: a board's RNDIS port and
# the TAP adapter.
board_alias=" QAV RNDIS PORT "
tap_adapter_alias="TAP-Windows Adapter V9"

# board_simulator_options_error RATE SEED [SIMULATOR]: why --rate RATE
# (frames per second above 0, at most 1000000) or --seed SEED (a whole
# number) would be refused; nothing when both are taken. Given the board
# simulator program, its own check of the options has the last word (it
# knows the seed's range).
board_simulator_options_error() {
  if ! [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ && $1 =~ [1-9] ]] || ! awk -v r="$1" 'BEGIN { exit !(r <= 1000000) }'; then
    echo "--rate wants frames per second above 0 and at most 1000000"
  elif ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "--seed wants a whole number"
  elif [ -n "${3:-}" ]; then
    { "$3" --check --rate "$1" --seed "$2" 2>&1 >/dev/null || true; } | sed -n '1s/^[^:]*: //p'
  fi
}

# board_namespace_make NS: a network namespace with its loopback up and IPv6
# off, so the kernel sends no frames of its own on the devices. Fails, making
# nothing, when NS exists: ip netns add is the check, so two callers racing
# for one name cannot both have it.
board_namespace_make() {
  ip netns add "$1" || return 1
  board_namespace_prepare "$1"
}

# board_namespace_prepare NS: sets up a namespace just made.
board_namespace_prepare() {
  ip netns exec "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 &&
    ip -n "$1" link set dev lo up
}

# board_namespace_add_tap NS DEVICE ALIAS: a tap device, up, with the alias.
# libpcap gives tap devices no description; discovery reads the alias.
# (The device always follows "dev", so that ip never reads a name such as
# "help" as a keyword.)
board_namespace_add_tap() {
  ip -n "$1" tuntap add dev "$2" mode tap &&
    ip -n "$1" link set dev "$2" alias "$3" &&
    ip -n "$1" link set dev "$2" up
}

# board_namespace_add_board NS DEVICE: a tap device that discovery lists as a
# board; a board simulator attached to it plays the board's frames.
board_namespace_add_board() {
  board_namespace_add_tap "$1" "$2" "$board_alias"
}

# board_namespace_remove NS: the namespace and every device in it.
board_namespace_remove() {
  ip netns del "$1" 2>/dev/null || true
}
