#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# A board on another host, captured through Wireshark's own SSH remote
# capture (sshdump): sshd on the loopback of a namespace of the test's own,
# with a host key of its own and key authentication only; a remote user with
# no rights of its own whose capbridge-extcap carries the capture rights; the
# simulated board in that namespace; the local tshark, unprivileged and
# without the plug-in, capturing its sshdump interface with the options the
# window's SSH remote capture dialog passes.
#   remote_board_check.sh EXTCAP_PROGRAM BOARD_SIMULATOR SOURCE
set -uo pipefail
program=$1 simulator=$2 source=$3
. "$source/scripts/lib/tshark-home.sh"
. "$source/scripts/lib/board-namespace.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
die() { echo "FAILED: $*"; exit 1; }
[ "$(id -u)" = 0 ] || skip "needs root (a namespace, sshd)"
command -v sshd >/dev/null || skip "no sshd (openssh-server)"
command -v ssh >/dev/null || skip "no ssh (openssh-client)"
command -v tshark >/dev/null || skip "no tshark"
"$program" --version >/dev/null 2>&1 || skip "$program does not run here (a release older than the build's?)"

work=$(mktemp -d /tmp/capbridge-remote.XXXXXX)
chmod 755 "$work"
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}remote$$"
board=qavboard0
port=2200
# The remote user: an account of sshd's own mount namespace, unknown outside.
user=capremote uid=65533
sshd_pid="" tshark_pid=""
cleanup() {
  for pid in $tshark_pid $sshd_pid; do kill -TERM "$pid" 2>/dev/null; done
  # sshd's sessions and a remote program that outlived a failed check.
  local left
  left=$(ip netns pids "$ns" 2>/dev/null)
  [ -z "$left" ] || kill -KILL $left 2>/dev/null
  board_namespace_remove "$ns"
  rm -rf "$work"
}
trap cleanup EXIT

# wait_until SECONDS COMMAND...: true once the command succeeds, false when
# the deadline passes first.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The small host: the board, the user's home, the program with the rights the
# packages give it, and one without them.
board_namespace_make "$ns" && board_namespace_add_board "$ns" "$board" || die "cannot make the namespace"
remote=$work/remote
mkdir -p "$remote/home" "$remote/bin" "$remote/no-rights" "$work/sshd"
cp "$program" "$remote/bin/capbridge-extcap" && cp "$program" "$remote/no-rights/capbridge-extcap" \
  || die "cannot copy $program"
chown -R "$uid:$uid" "$remote/home"
chmod -R go+rX "$remote"
setcap cap_net_raw,cap_net_admin+eip "$remote/bin/capbridge-extcap" || die "setcap failed"
{ cat /etc/passwd; echo "$user:x:$uid:$uid::$remote/home:/bin/sh"; } >"$work/sshd/passwd"

# The laptop: tshark's home with the client key and the host key it trusts.
home=$work/home
tshark_home_make "$home" || die "cannot make tshark's home"
ssh-keygen -q -t ed25519 -N "" -C "" -f "$work/sshd/host_key" || die "ssh-keygen failed"
ssh-keygen -q -t ed25519 -N "" -C "" -f "$home/id_ed25519" || die "ssh-keygen failed"
cp "$home/id_ed25519.pub" "$work/sshd/authorized_keys"
echo "[127.0.0.1]:$port $(cat "$work/sshd/host_key.pub")" >"$home/known_hosts"
tshark_home_share "$home"
chmod 600 "$home/id_ed25519"
cat >"$work/sshd/config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/sshd/host_key
PidFile none
UsePAM no
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AllowUsers $user
AuthorizedKeysFile $work/sshd/authorized_keys
# The folders above the keys are the test's, not the user's.
StrictModes no
LogLevel ERROR
EOF

# sshd in a mount namespace of its own (ip netns exec makes one): the remote
# user's account and sshd's privilege separation folder exist only there.
ip netns exec "$ns" sh -c 'mount --bind "$1/passwd" /etc/passwd && mount -t tmpfs tmpfs /run &&
  mkdir -m 755 /run/sshd && exec "$2" -D -e -f "$1/config"' sh "$work/sshd" "$(command -v sshd)" \
  2>"$work/sshd.log" &
sshd_pid=$!
listening() { ip netns exec "$ns" ss -Hltn "sport = :$port" | grep -q .; }
wait_until 10 listening || die "sshd does not listen: $(cat "$work/sshd.log")"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# ssh_as_user COMMAND...: the command on the small host through OpenSSH's
# client, which checks the host key.
ssh_as_user() {
  as_tshark_user_in "$ns" "$home" ssh -i "$home/id_ed25519" -p "$port" -o BatchMode=yes \
    -o UserKnownHostsFile="$home/known_hosts" -o StrictHostKeyChecking=yes "$user@127.0.0.1" "$@"
}

# The board's value, learnt on the small host without Wireshark and without
# capture rights.
listed=$(ssh_as_user "$remote/no-rights/capbridge-extcap" --list 2>"$work/ssh.err")
[ "$listed" = "capbridge-$board	$board" ] \
  || fail "--list over ssh gave [$listed]: $(cat "$work/ssh.err" "$work/sshd.log")"

# The settings of the SSH remote capture dialog, as the window saves them and
# hands them to sshdump: server, port, user, key, and the command "Other:".
sshdump_settings=(
  -o extcap.sshdump.remotehost:127.0.0.1 -o "extcap.sshdump.remoteport:$port"
  -o "extcap.sshdump.remoteusername:$user" -o "extcap.sshdump.sshkey:$home/id_ed25519"
  -o extcap.sshdump.remotecapturecommandselect:other
)
capture_command() {  # PROGRAM INTERFACE [OPTION...]
  local program=$1 interface=$2
  shift 2
  echo "$program --extcap-interface $interface --capture --fifo /dev/stdout${*:+ $*}"
}
# start_tshark OUT ERR REMOTE_COMMAND TSHARK_ARGUMENT...: tshark in the
# background, its pid in tshark_pid (the shell it starts from writes it, then
# becomes tshark), the job that ends with its status in tshark_job.
start_tshark() {
  local out=$1 err=$2 command=$3
  shift 3
  rm -f "$home/tshark.pid"
  as_tshark_user_in "$ns" "$home" sh -c 'echo $$ >"$0"; exec "$@"' "$home/tshark.pid" \
    tshark -i sshdump "${sshdump_settings[@]}" -o "extcap.sshdump.remotecapturecommand:$command" "$@" \
    >"$out" 2>"$err" &
  tshark_job=$!
  wait_until 10 test -s "$home/tshark.pid" || return 1
  tshark_pid=$(cat "$home/tshark.pid")
}
# pids_of PROGRAM: the namespace's processes that run PROGRAM (the same
# file: in a chroot, /proc names it by its path outside).
pids_of() {
  local pid
  for pid in $(ip netns pids "$ns" 2>/dev/null); do
    [ "/proc/$pid/exe" -ef "$1" ] && echo "$pid"
  done
}
none_left() { [ -z "$(pids_of "$remote/bin/capbridge-extcap")$(pids_of "$remote/no-rights/capbridge-extcap")$(pids_of "$sshdump")" ]; }
sshdump=$(readlink -f "$(tshark -G folders 2>/dev/null | sed -n "s/^\(Global \)\?Extcap path:\s*//p")/sshdump")
[ -x "$sshdump" ] || skip "no sshdump in tshark's global extcap folder"

# A capture: tshark decodes the frames the board sends, each as sent.
log=$remote/home/capture.log
start_tshark "$work/frames" "$work/capture.err" \
  "$(capture_command "$remote/bin/capbridge-extcap" "capbridge-$board" --log-level info --log-file "$log")" \
  -l -T fields -e frame.protocols -e wpan-tap.ch_num -e wpan-tap.lqi -e btle_rf.signal_dbm \
  || die "tshark did not start"
capturing() { grep -q "capturing $board as capbridge-$board in radio format" "$log" 2>/dev/null; }
wait_until 20 capturing || die "the remote program does not capture: $(cat "$work/capture.err" "$log" 2>/dev/null)"
# Twice the simulator's cycle: both 802.15.4 layouts, BLE of every kind.
frames=36
ip netns exec "$ns" "$simulator" --device "$board" --count "$frames" --rate 200 --verbose \
  >"$work/sent" || die "the board simulator failed"
# What tshark shows of each frame: 802.15.4 channel and LQI, BLE signal.
awk '/^frame=/ {
  for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
  print (f["kind"] == 2 ? "btle " f["rssi"] : "wpan " f["channel"] " " f["lqi"]) }' "$work/sent" >"$work/expected"
decoded() { [ "$(grep -c . "$work/frames")" -ge "$frames" ]; }
wait_until 20 decoded || fail "tshark decoded $(grep -c . "$work/frames") of the $frames frames: $(cat "$work/capture.err")"
awk -F'\t' '{ print ($1 ~ /(^|:)btle_rf:btle/ ? "btle " $4 : $1 ~ /(^|:)wpan-tap(:|$)/ ? "wpan " $2 " " $3 : "other " $1) }' \
  "$work/frames" >"$work/shown"
diff "$work/expected" "$work/shown" >"$work/frames.diff" || fail "the frames tshark shows differ from those sent: $(cat "$work/frames.diff")"
[ "$(wc -l <"$work/expected")" = "$frames" ] || fail "the simulator described $(wc -l <"$work/expected") frames"

# The stop ends tshark, sshdump and the remote program, which logs why.
remote_pids=$(pids_of "$remote/bin/capbridge-extcap")
[ -n "$remote_pids" ] || fail "the remote program is not running during the capture"
kill -TERM "$tshark_pid"
wait_until 10 sh -c "! kill -0 $tshark_pid 2>/dev/null" || fail "tshark runs on after SIGTERM"
tshark_pid=""
wait "$tshark_job" || fail "tshark ended with status $? after SIGTERM: $(cat "$work/capture.err")"
wait_until 10 none_left || fail "left running after the stop: remote $(pids_of "$remote/bin/capbridge-extcap") sshdump $(pids_of "$sshdump")"
grep -q "capture ended (its reader has gone): $frames frames received" "$log" \
  || fail "the remote program did not log the end of its capture: $(cat "$log")"
# Nothing of the remote program's (sshdump of Wireshark 4.6 may show
# libssh's warnings of its own).
! grep -qE "capbridge-extcap: |neither in a supported" "$work/capture.err" \
  || fail "tshark showed an error of the remote program during a good capture: $(cat "$work/capture.err")"

# A remote command that cannot capture: its message reaches the user as the
# extcap error the window shows, and the capture ends by itself.
# name | program | interface | message
cases=(
  "no such board|$remote/bin/capbridge-extcap|capbridge-qavboard9|capbridge-extcap: no sniffer board qavboard9 is present"
  "no capture rights|$remote/no-rights/capbridge-extcap|capbridge-$board|cap_net_raw,cap_net_admin"
  "not installed|capbridge-extcap|capbridge-$board|capbridge-extcap: not found"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name remote_program interface message <<<"$entry"
  start_tshark "$work/refused.out" "$work/refused.err" "$(capture_command "$remote_program" "$interface")" \
    || { fail "$name: tshark did not start"; continue; }
  if ! wait_until 20 sh -c "! kill -0 $tshark_pid 2>/dev/null"; then
    fail "$name: the capture does not end by itself"
    kill -TERM "$tshark_pid"
  fi
  tshark_pid=""
  grep -qE "Error (by|from) extcap pipe: " "$work/refused.err" && grep -qF "$message" "$work/refused.err" \
    || fail "$name: tshark does not show \"$message\": $(cat "$work/refused.err")"
  # The stream stays empty: nothing but the message for the user to read.
  ! grep -qF "neither in a supported pcap format" "$work/refused.err" \
    || fail "$name: the remote program wrote into the capture stream: $(cat "$work/refused.err")"
  wait_until 10 none_left || fail "$name: left running: $(pids_of "$sshdump")"
  echo "shown for $name: $(grep -F "$message" "$work/refused.err")"
done

[ "$failures" = 0 ] || { echo "sshd's log: $(cat "$work/sshd.log")"; exit 1; }
echo "a board on another host: listed over ssh, captured and decoded through sshdump, stopped, refusals shown: ok"
