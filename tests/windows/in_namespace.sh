#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs a Windows test program under Wine in a network namespace of its own
# with tap devices. Wine maps devices to adapters in its server's processes,
# so they must run in the namespace too: the program runs in a copy of the
# current Wine prefix (its registry on disk: a server saves it every 30 s and
# on exit), whose server starts inside the namespace. What the taps
# send reaches the program's standard input (tap_stream). The namespace, the
# server and the copy are removed on every exit. Exit 77 (skip) unless root.
# Usage: in_namespace.sh TAP_STREAM WINE PROGRAM TAP...
set -euo pipefail
tap_stream=$1 wine=$2 program=$3
shift 3
[ "$(id -u)" = 0 ] && [ -w /dev/net/tun ] || { echo "skipped: needs root and /dev/net/tun"; exit 77; }
: "${WINEPREFIX:?set WINEPREFIX to an initialised Wine prefix}"

ns=cbtw$$_$RANDOM  # cbt: the prefix that scripts/test.sh sweeps after a killed run
copy=$(mktemp -d /tmp/capbridge-wine-ns.XXXXXX)
cleanup() {
  WINEPREFIX=$copy "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$copy"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$ns"
in_ns() { ip netns exec "$ns" "$@"; }
in_ns ip link set lo up
# The kernel would otherwise send IPv6 frames of its own on the taps.
in_ns sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
for tap in "$@"; do
  in_ns ip tuntap add dev "$tap" mode tap
  in_ns ip link set "$tap" up
done
cp -a "$WINEPREFIX/." "$copy/"

in_ns "$tap_stream" "$@" | in_ns env WINEPREFIX="$copy" "$wine" "$program"
