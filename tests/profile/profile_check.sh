#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The boards' configuration profile as a user meets it: installed from the
# build by `cmake --install` (component extcap), chosen with `tshark -C`,
# and its columns and colours judged on what tshark prints for the
# simulated board's frames, in both formats.
#   profile_check.sh personal BUILD SOURCE
#       real captures through capbridge-extcap by the host's tshark, run as
#       an unprivileged user with the profile in its personal folder
#   profile_check.sh global BUILD SOURCE
#       the profile installed into the global folder of each release's
#       chroot, each reading a radio capture as root
# What it saw stays in BUILD/tests/profile/SCENARIO.
set -uo pipefail
scenario=$1 build=$2 source=$3
. "$source/scripts/lib/tshark-home.sh"
. "$source/scripts/lib/simulated-board.sh"

[ "$(id -u)" = 0 ] || { echo "SKIPPED: needs root (a network namespace, capture rights)"; exit 77; }
command -v tshark >/dev/null || { echo "SKIPPED: needs tshark"; exit 77; }
profile="Orvanta boards"
device=qavboard0
interface=capbridge-$device
checker=$source/tests/profile/profile_columns.py
artefacts=$build/tests/profile/$scenario
work=$(mktemp -d /tmp/capbridge-profile.XXXXXX)
chmod 755 "$work"
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}profile$$"
rm -rf "$artefacts"
mkdir -p "$artefacts"
cleanup() {
  simulated_board_stop
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $1"; }

# The profile as `cmake --install` lays it out, and where.
installed_profile() {  # DESTDIR
  DESTDIR=$1 cmake --install "$build" --component extcap >"$artefacts/install.log" 2>&1 || return 1
  local dir
  dir=$(sed -n 's/^CAPBRIDGE_PROFILE_INSTALL_DIR:PATH=//p' "$build/CMakeCache.txt")
  [ -f "$1$dir/$profile/preferences" ] && [ -f "$1$dir/$profile/colorfilters" ] && echo "$dir"
}

# judge WHAT FORMAT PSML RULES: the checker's verdict, kept with its input.
judge() {
  local verdict
  if verdict=$("$checker" "$2" "$interface" "$3" "$4" 2>&1); then
    echo "ok: $1"
  else
    fail "$1"
  fi
  echo "$verdict"
}

start_board() {
  simulated_board_start "$source" "$build/examples/board_simulator" "$artefacts/board.log" \
    --namespace "$ns" --device "$device" --rate 50
  local started=$?
  [ "$started" = 0 ] || { fail "the simulated board did not start: $(cat "$artefacts/board.log")"; return 1; }
}

personal() {
  local dir home=$work/home
  dir=$(installed_profile "$work/root") || { fail "cmake --install puts no profile \"$profile\": $(tail -n 5 "$artefacts/install.log")"; return; }
  echo "ok: cmake --install lays the profile into $dir/$profile"
  # format and the plug-ins that decode it: the ethernet one needs oaihdr.
  local row format plugins
  for row in "ethernet $build/oaihdr/oaihdr.so" "radio"; do
    read -r format plugins <<<"$row"
    rm -rf "$home"
    # shellcheck disable=SC2086
    tshark_home_make "$home" $plugins && mkdir -p "$home/.config/wireshark/profiles" &&
      cp -r "$work/root$dir/$profile" "$home/.config/wireshark/profiles/" &&
      tshark_home_add_extcap "$home" "$build/extcap/capbridge-extcap" || { fail "cannot make tshark's home"; return; }
    [ -n "${simulated_board_pid:-}" ] || start_board || return
    local file=$home/$format.pcapng
    as_tshark_user_in "$ns" "$home" tshark -C "$profile" -i "$interface" -o "extcap.capbridge_$device.format:$format" \
      -c 100 -w "$file" >"$artefacts/$format-capture.log" 2>&1 \
      || { fail "tshark -C \"$profile\" does not capture the $format format: $(tail -n 3 "$artefacts/$format-capture.log")"; continue; }
    as_tshark_user "$home" tshark -C "$profile" -r "$file" -T psml >"$artefacts/$format.psml" 2>"$artefacts/$format.err"
    as_tshark_user "$home" tshark -C "$profile" --color -r "$file" -T fields -e frame.protocols \
      -e frame.coloring_rule.name >"$artefacts/$format.rules" 2>>"$artefacts/$format.err"
    judge "tshark -C \"$profile\" shows the board's columns and colours in the $format format" \
      "$format" "$artefacts/$format.psml" "$artefacts/$format.rules"
    [ ! -s "$artefacts/$format.err" ] || fail "tshark complains with the profile: $(head -c 300 "$artefacts/$format.err")"
    cp "$file" "$artefacts/"
  done
}

# Every release of the table: a chroot's tshark takes a fraction of a second.
global() {
  local suites
  suites=$("$source/scripts/release-chroot.sh" suites | sort -k2,2V | awk '{print $1}')
  [ -n "$suites" ] || { fail "no suites in the release table"; return; }
  # A radio capture, from stock tshark's side: any release reads it.
  local home=$work/home file=$work/home/radio.pcapng
  tshark_home_make "$home" && tshark_home_add_extcap "$home" "$build/extcap/capbridge-extcap" || { fail "cannot make tshark's home"; return; }
  start_board || return
  as_tshark_user_in "$ns" "$home" tshark -i "$interface" -o "extcap.capbridge_$device.format:radio" -c 100 -w "$file" \
    >"$artefacts/capture.log" 2>&1 || { fail "no radio capture: $(tail -n 3 "$artefacts/capture.log")"; return; }
  cp "$file" "$work/radio.pcapng" && chmod 644 "$work/radio.pcapng"
  local suite release personal
  for suite in $suites; do
    release=$("$source/scripts/release-chroot.sh" suites | awk -v s="$suite" '$1 == s {print $2}')
    # tshark -C copies a global profile to the personal folder from 4.0 on;
    # before, it finds personal ones only, so the user copies it there.
    personal=""
    [ "$(printf '%s\n' "$release" 4.0 | sort -V | head -n 1)" = 4.0 ] || personal=yes
    # The host's build tree, named by the same path inside: its install rule
    # and its paths are the chroot's. The chroot is a scratch one, so
    # the install ends with the run.
    "$source/scripts/release-chroot.sh" run "$suite" --scratch --bind "$build" --bind "$source" --bind "$work" -- /bin/sh -c '
      build=$1 work=$2 profile=$3 personal=$4
      cmake --install "$build" --component extcap >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
      if [ -n "$personal" ]; then
        mkdir -p "$HOME/.config/wireshark/profiles" &&
          cp -r "$(sed -n "s/^CAPBRIDGE_PROFILE_INSTALL_DIR:PATH=//p" "$build/CMakeCache.txt")/$profile" \
            "$HOME/.config/wireshark/profiles/" || exit 1
      fi
      tshark --version 2>/dev/null | head -n 1
      tshark -C "$profile" -r "$work/radio.pcapng" -T psml >"$work/radio.psml" 2>"$work/radio.err"
      tshark -C "$profile" --color -r "$work/radio.pcapng" -T fields -e frame.protocols \
        -e frame.coloring_rule.name >"$work/radio.rules" 2>>"$work/radio.err"
    ' sh "$build" "$work" "$profile" "$personal" >"$artefacts/$suite.log" 2>&1 \
      || { fail "$suite: cmake --install or tshark failed: $(tail -n 5 "$artefacts/$suite.log")"; continue; }
    for f in radio.psml radio.rules; do cp "$work/$f" "$artefacts/$suite-$f"; done
    # Root's tshark warns that it runs as root; anything else is the profile's.
    grep -v '^Running as user "root"' "$work/radio.err" >"$artefacts/$suite-radio.err"
    judge "$suite ($(head -n 1 "$artefacts/$suite.log")): the global profile${personal:+, copied to the personal folder,} shows the board's columns and colours" \
      radio "$artefacts/$suite-radio.psml" "$artefacts/$suite-radio.rules"
    [ ! -s "$artefacts/$suite-radio.err" ] || fail "$suite: tshark complains with the profile: $(head -c 300 "$artefacts/$suite-radio.err")"
  done
}

case $scenario in
  personal) personal ;;
  global) global ;;
  *) echo "profile_check.sh: unknown scenario \"$scenario\"" >&2; exit 2 ;;
esac
[ "$failures" = 0 ] && echo "profile, $scenario: ok"
