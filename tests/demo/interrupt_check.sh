#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Ctrl-C in the middle of the demo: it stops with status 130 and leaves
# nothing behind: no namespace, no process of its own, no scratch folder.
set -uo pipefail
build=$1 source=$2
log=$(mktemp /tmp/capbridge-demo-interrupt.XXXXXX)
trap 'rm -f "$log"' EXIT

# Job control gives the demo a process group of its own, which then gets the
# SIGINT as a terminal's Ctrl-C would send it to the foreground group.
set -m
"$source/scripts/demo.sh" --no-install --no-build --build-dir "$build" --count 100000 --rate 50 >"$log" 2>&1 &
demo=$!
set +m
for _ in $(seq 100); do grep -q '^ *3  ' "$log" && break; sleep 0.2; done
ns=$(sed -n 's/^== namespace //p' "$log")
scratch=$(sed -n 's|^== oaihdr plug-in installed .* in \(/tmp/capbridge-demo\.[^/]*\)/.*|\1|p' "$log")
inside=$(ip netns pids "$ns" 2>/dev/null | tr '\n' ' ')
if [ -z "$ns" ] || [ -z "$inside" ] || [ -z "$scratch" ]; then
  echo "FAILED: the demo did not get to decoding frames"; cat "$log"; kill -TERM "$demo" 2>/dev/null; exit 1
fi
echo "demo running: namespace $ns, processes $inside, scratch $scratch"
kill -INT -- "-$demo"
wait "$demo"; status=$?

failures=0
[ "$status" = 130 ] || { echo "FAILED: status $status, not 130"; failures=$((failures + 1)); }
ip netns list | grep -qw "$ns" && { echo "FAILED: namespace $ns is still there"; failures=$((failures + 1)); }
for pid in $inside; do
  [ -d "/proc/$pid" ] && { echo "FAILED: process $pid ($(tr '\0' ' ' </proc/"$pid"/cmdline)) still runs"; failures=$((failures + 1)); }
done
[ -e "$scratch" ] && { echo "FAILED: $scratch is still there"; failures=$((failures + 1)); }
[ "$failures" = 0 ] || { cat "$log"; exit 1; }
echo "interrupted demo left nothing behind: ok"
