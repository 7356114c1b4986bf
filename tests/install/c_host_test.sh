#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the library into a scratch prefix, builds a plain C host against the
# installed header and capbridge.pc, and lets it list the devices of a
# namespace of the test's own.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}$$_chost"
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
# Described as a user would describe them: by interface aliases.
for dev_alias in "board0= QAV RNDIS PORT " "board1= QAV RNDIS PORT " "tapwin=TAP-Windows Adapter V9" \
                 "other=QAV RNDIS PORT"; do
  dev=${dev_alias%%=*}
  ip -n "$ns" tuntap add dev "$dev" mode tap
  ip -n "$ns" link set dev "$dev" alias "${dev_alias#*=}"
  ip -n "$ns" link set "$dev" up
done
out=$(ip netns exec "$ns" "$work/list_devices")
echo "$out"
boards=$(grep -c '^board ' <<<"$out" || true)
taps=$(grep -c '^tap ' <<<"$out" || true)
[ "$boards" = 2 ] || { echo "expected 2 boards, got $boards"; exit 1; }
[ "$taps" = 1 ] || { echo "expected 1 TAP adapter, got $taps"; exit 1; }
grep -qx 'tap 2 tapwin' <<<"$out" || { echo "TAP adapter not numbered after the boards"; exit 1; }
grep -q '^board 0 board' <<<"$out" && grep -q '^board 1 board' <<<"$out" || { echo "boards not numbered 0 and 1"; exit 1; }
echo "plain C host: ok"
