#!/usr/bin/env bash
# Installs the library into a scratch prefix, builds a plain C host against the
# installed header and capbridge.pc, and lets it list the devices of a
# namespace of the test's own.
set -euo pipefail
build=$1 source=$2 decorator=$3
work=$(mktemp -d)
ns="cbt$$_chost"
cleanup() { ip netns del "$ns" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

for component in runtime development; do
  cmake --install "$build" --prefix "$work/prefix" --component "$component" >/dev/null
done
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig:$work/prefix/lib/x86_64-linux-gnu/pkgconfig"
libdir=$(pkg-config --variable=libdir capbridge)
cc -std=c11 -Wall -Wextra -Werror -pedantic -o "$work/list_devices" "$source/list_devices.c" \
   $(pkg-config --cflags --libs capbridge) -Wl,-rpath,"$libdir"

ip netns add "$ns"
for dev in board0 board1 tapwin other; do
  ip -n "$ns" tuntap add dev "$dev" mode tap
  ip -n "$ns" link set "$dev" up
done
table=$'board0= QAV RNDIS PORT \nboard1= QAV RNDIS PORT \ntapwin=TAP-Windows Adapter V9\nother=QAV RNDIS PORT'
out=$(ip netns exec "$ns" env LD_PRELOAD="$decorator" PCAP_DECORATOR="$table" "$work/list_devices")
echo "$out"
boards=$(grep -c '^board ' <<<"$out" || true)
taps=$(grep -c '^tap ' <<<"$out" || true)
[ "$boards" = 2 ] || { echo "expected 2 boards, got $boards"; exit 1; }
[ "$taps" = 1 ] || { echo "expected 1 TAP adapter, got $taps"; exit 1; }
grep -qx 'tap 2 tapwin' <<<"$out" || { echo "TAP adapter not numbered after the boards"; exit 1; }
grep -q '^board 0 board' <<<"$out" && grep -q '^board 1 board' <<<"$out" || { echo "boards not numbered 0 and 1"; exit 1; }
echo "plain C host: ok"
