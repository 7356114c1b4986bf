#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The boards in the real Wireshark window, as a user meets them: Wireshark
# (wireshark-qt on an X display of the test's own) run as an unprivileged
# user with the freshly built capbridge-extcap in the personal extcap folder
# and the plug-in in the personal plug-in folder, a board played by
# capbridge-simulated-board in a namespace of the test's own, and everything
# read from what the window shows (titles, the widgets' texts and states
# through the accessibility bus) and from the file it saves.
#   window_check.sh SCENARIO BUILD SOURCE [RELEASE]
# RELEASE: host (the default), the host's Wireshark; newest, that of the
# newest release in scripts/lib/wireshark-releases, run in its chroot (a
# scratch one, with the window's packages added to the cached chroot once)
# with the plug-in built for it there.
# Each scenario is one start of Wireshark:
#   listing           two boards listed; the capture filter bar's verdict on a
#                     filter that does not compile and on one that does
#   capture-ethernet  a capture in that format: started, stopped with the
#   capture-radio     Stop button, saved, every frame decoded
#   no-rights         a start without capture rights: a dialog with the
#                     program's message, not a capture that never starts
#   bad-filter        the same for a capture filter that does not compile
#   board-gone        two boards capturing, one pulled out: the other goes on,
#                     a dialog names the board (at once where the window
#                     takes it, at Stop always), every frame written
#   toolbar           View > Interface Toolbars: the board's toolbar, whose Log
#                     button shows the program's log with the capture's counts
#   help              the options dialog's Help button opens the program's
#                     page (through a stand-in for the desktop's browser)
#   profile           the boards' profile, installed by cmake --install (in
#                     the chroot into the global folder, on the host into the
#                     user's): listed by Edit > Configuration Profiles, and a
#                     capture with it shows its columns filled
# What it saw (looks at the window, logs, screenshots) stays in
# BUILD/tests/window/SCENARIO (BUILD/tests/window/newest/SCENARIO).
set -uo pipefail
scenario=$1 build=$2 source=$3 release=${4:-host}
. "$source/scripts/lib/tshark-home.sh"
. "$source/scripts/lib/wireshark-window.sh"
. "$source/scripts/lib/simulated-board.sh"

[ "$(id -u)" = 0 ] || { echo "SKIPPED: needs root (a network namespace, capture rights)"; exit 77; }
plugin=${CAPBRIDGE_WINDOW_PLUGIN:-$build/oaihdr/oaihdr.so}
artefacts=$build/tests/window/$scenario
case $release in
  host) ;;
  newest)
    artefacts=$build/tests/window/newest/$scenario
    if [ -z "${CAPBRIDGE_WINDOW_SUITE:-}" ]; then
      newest=$("$source/scripts/release-chroot.sh" suites | sort -k2,2V | tail -n 1)
      suite=${newest%% *}
      [ -n "$suite" ] || { echo "FAILED: no release in the release table"; exit 1; }
      mkdir -p "$artefacts"
      plugin_dir=$build/tests/window/newest/plugin-$suite
      echo "Wireshark ${newest#* }, from the $suite chroot"
      # Beside the scenario's folder, which the run in the chroot makes anew.
      "$source/scripts/build-release-plugin.sh" "$suite" "$plugin_dir" >"$plugin_dir.log" 2>&1 \
        || { echo "FAILED: the plug-in does not build for $suite: $(tail -n 5 "$plugin_dir.log")"; exit 1; }
      exec "$source/scripts/release-chroot.sh" run "$suite" --packages "${window_packages[*]}" --scratch \
        --bind "$build" --bind "$source" -- \
        env CAPBRIDGE_WINDOW_SUITE="$suite" CAPBRIDGE_WINDOW_PLUGIN="$plugin_dir/oaihdr.so" \
          CAPBRIDGE_TEST_NETNS_PREFIX="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}" \
        "$source/tests/window/window_check.sh" "$scenario" "$build" "$source" newest
    fi
    ;;
  *) echo "window_check.sh: unknown release \"$release\" (host or newest)" >&2; exit 2 ;;
esac
missing=$(window_tools_missing)
[ -z "$missing" ] || { echo "SKIPPED: needs $missing"; exit 77; }

T=$'\t'
# What differs between the releases' windows, a row each; a release takes
# the row of the newest release not after it.
#   button   the role of a button through the accessibility bus (Qt 5's
#            bridge says "push button", Qt 6's "button"; _ for a space)
#   stalls   whether the capture filter bar's check may never answer: now
#            and then (7 runs of about 310 here, more while the machine is
#            busy) 4.6's window starts its check of a typed filter (its log
#            at level info says so) and gives no verdict, the filter drawn
#            as still being checked, while the program, run directly,
#            answers at once every time
differences='
# release  button       stalls
4.0        push_button  no
4.6        button       yes
'
running=$(wireshark_release)
read -r _ button_role check_stalls < <(awk -v r="$running" '
  function n(v, p) { split(v, p, "."); return p[1] * 1000 + p[2] }
  NF && !/^#/ && n($1) <= n(r) { row = $0 } END { print row }' <<<"$differences")
[ -n "${button_role:-}" ] || { echo "FAILED: no row of window differences for Wireshark $running"; exit 1; }
button_role=${button_role//_/ }
# packets_at_least N_REGEX: the status bar's count (4.0 goes on with
# " Displayed: N", 4.6 with nothing or " · Dropped: N").
packets_at_least() { echo "^label${T}Packets: $1[ $T]"; }
device=qavboard0
interface=capbridge-$device
board_name="Orvanta sniffer board ($device)"
format_option=extcap.capbridge_$device.format
profile="Orvanta boards"
bad_filter='ether proto 0xfff1 and ('
good_filter='ether proto 0xfff1'
work=$(mktemp -d /tmp/capbridge-window.XXXXXX)
chmod 755 "$work"
home=$work/home
ns="${CAPBRIDGE_TEST_NETNS_PREFIX:-cbt}window$$"
look=$artefacts/look.txt
rm -rf "$artefacts"
mkdir -p "$artefacts"

cleanup() {
  window_stop
  window_display_stop
  simulated_board_stop
  ip netns del "$ns" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

failures=0
evidence() {  # what went wrong: the last look, a screenshot, the logs
  failures=$((failures + 1))
  echo "FAILED: $1"
  local n=$failures
  [ ! -s "$look" ] || { cp "$look" "$artefacts/look-failed-$n.txt"; sed 's/^/    | /' "$look" | head -n 80; }
  [ -z "$window_display" ] || window_screenshot "$artefacts/failed-$n.png" 2>/dev/null
  echo "    Wireshark's log, last lines:"
  tail -n 15 "$artefacts/wireshark.log" 2>/dev/null | sed 's/^/    | /'
  echo "    (looks, logs and screenshots in $artefacts)"
}
# shows WHAT SECONDS [--absent REGEX] REGEX...: the window shows every REGEX
# (on one widget's line: role, name, description, text, state, tab-separated)
# within the time, and none of the --absent ones.
shows() {
  local what=$1 seconds=$2
  shift 2
  if window_probe wait --seconds "$seconds" "$@" >"$look" 2>&1; then
    echo "ok: $what"
  else
    evidence "$what (within $seconds s)"
    return 1
  fi
}

start_board() {  # [BOARDS]: qavboard0, qavboard1, ...
  simulated_board_start "$source" "$build/examples/board_simulator" "$artefacts/board.log" \
    --namespace "$ns" --device "$device" --boards "${1:-1}" --rate 20
  local started=$?
  [ "$started" = 0 ] || { evidence "the simulated board did not start: $(cat "$artefacts/board.log")"; return 1; }
}

make_home() {  # with-plugin|stock, rights|no-rights
  local plugins=()
  [ "$1" = stock ] || plugins=("$plugin")
  tshark_home_make "$home" "${plugins[@]}" &&
    tshark_home_add_extcap "$home" "$build/extcap/capbridge-extcap" "$([ "$2" = rights ] || echo --no-rights)" \
    || { evidence "cannot make the home of Wireshark's user"; return 1; }
}

start_wireshark() {  # ARGUMENT...
  window_display_start "$artefacts/xvfb.log" || { evidence "no X display: $(tail -n 3 "$artefacts/xvfb.log")"; return 1; }
  window_start "$ns" "$home" "$artefacts/wireshark.log" "$@"
  window_wait_title 'The Wireshark Network Analyzer|^Capturing from' 60 \
    || { evidence "the Wireshark window did not appear within 60 s"; return 1; }
}

# The program's own message for a capture it cannot start, as Wireshark
# would start it: run directly as Wireshark's user, in the namespace.
program_message() {  # ARGUMENT...
  local stream=$home/direct-stream
  : >"$stream" && tshark_home_share "$stream"
  as_tshark_user_in "$ns" "$home" "$(tshark_home_extcap_dir "$home")/capbridge-extcap" \
    --capture --extcap-interface "$interface" --fifo "$stream" "$@" 2>&1 >/dev/null | head -n 1
}

extcap_running() {
  local program pid
  program=$(tshark_home_extcap_dir "$home")/capbridge-extcap
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/exe" 2>/dev/null)" != "$program" ] || return 0
  done
  return 1
}

listing() {
  # Two boards, as --boards 2 plays them: each listed as itself.
  make_home with-plugin rights && start_board 2 && start_wireshark -i "$interface" || return
  shows "the welcome page lists both boards, the first as \"$board_name\"" 30 \
    "^table cell$T$(window_literal "$board_name: $interface")$T" \
    "^table cell$T$(window_literal "Orvanta sniffer board (qavboard1): capbridge-qavboard1")$T" || return
  window_probe set-text "Capture filter entry" "$bad_filter" >"$look" 2>&1 \
    || { evidence "cannot type into the capture filter bar"; return; }
  # Invalid: libpcap's message as the bar's tool tip, and no start.
  local refused="the capture filter bar refuses \"$bad_filter\" with libpcap's message"
  if window_probe wait --seconds 20 \
    "^text${T}Capture filter entry$T[^$T]*syntax error[^$T]*$T$(window_literal "$bad_filter")$T" \
    "^check box${T}Start$T.*${T}disabled$" >"$look" 2>&1; then
    echo "ok: $refused"
    # Start comes back only with a verdict that the filter is valid; an
    # unchecked one would carry "Unable to check capture filter".
    window_probe set-text "Capture filter entry" "$good_filter" >"$look" 2>&1 \
      || { evidence "cannot type into the capture filter bar"; return; }
    shows "the capture filter bar accepts \"$good_filter\"" 20 \
      "^text${T}Capture filter entry$T(Enter a capture filter …)?$T$(window_literal "$good_filter")$T" \
      "^check box${T}Start$T.*${T}enabled$"
  elif [ "$check_stalls" = yes ] && ! extcap_running && no_verdict; then
    echo "not checked: the verdicts; Wireshark $running's check of \"$bad_filter\" gave none within 20 s, and no check of the program's runs (this window's known stall)"
  else
    evidence "$refused (within 20 s)"
  fi
}

# no_verdict: the last look shows the typed filter with no message and Start
# as it was: the window's check has not answered.
no_verdict() {
  grep -qE "^ *text${T}Capture filter entry${T}Enter a capture filter[^$T]*$T$(window_literal "$bad_filter")$T" "$look" &&
    grep -qE "^ *check box${T}Start$T.*${T}enabled$" "$look"
}

capture() {  # FORMAT: ethernet (decoded with the plug-in) or radio (by stock Wireshark)
  local format=$1 file=$home/capture.pcapng
  make_home "$([ "$format" = ethernet ] && echo with-plugin || echo stock)" rights && start_board &&
    start_wireshark -i "$interface" -k -o "$format_option:$format" -w "$file" || return
  shows "the window captures from \"$board_name\" in the $format format" 30 \
    "^frame${T}Capturing from $(window_literal "$board_name")" "$(packets_at_least '([5-9]|[1-9][0-9]+)')" || return
  window_screenshot "$artefacts/capturing.png" '^Capturing from' 2>/dev/null
  window_probe press Stop >"$look" 2>&1 || { evidence "cannot press Stop"; return; }
  shows "Stop ends the capture without an error dialog; the window shows the saved file" 20 \
    --absent "^alert$T" "^frame${T}capture\.pcapng$T" "^$button_role${T}Stop$T.*${T}disabled$" \
    "$(packets_at_least '[0-9]+')" || return
  local deadline=$((SECONDS + 5))
  while extcap_running && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  extcap_running && evidence "capbridge-extcap still runs 5 s after Stop"

  # Each frame an 802.15.4 or a BLE one, decoded to its radio layers: through
  # the plug-in in the ethernet format, by stock Wireshark in the radio one.
  local shown protocols wpan ble
  shown=$(sed -n "s/^ *label${T}Packets: \([0-9]*\)[ $T].*/\1/p" "$look" | head -n 1)
  protocols=$(as_tshark_user "$home" tshark -r "$file" -T fields -e frame.protocols 2>"$work/tshark.err")
  if [ "$format" = ethernet ]; then
    wpan='^eth:ethertype:oaihdr:wpan:' ble='^eth:ethertype:oaihdr:btle_rf:btle'
  else
    wpan='^wpan-tap:' ble='^bluetooth:btle_rf:btle'
  fi
  local frames wpan_frames ble_frames
  frames=$(grep -c . <<<"$protocols")
  wpan_frames=$(grep -cE "$wpan" <<<"$protocols")
  ble_frames=$(grep -cE "$ble" <<<"$protocols")
  if [ "$frames" = "$shown" ] && [ "$wpan_frames" -gt 0 ] && [ "$ble_frames" -gt 0 ] &&
     [ $((wpan_frames + ble_frames)) = "$frames" ] && ! grep -q malformed <<<"$protocols"; then
    echo "ok: the saved file holds the $shown frames the window showed, $wpan_frames 802.15.4 and $ble_frames BLE, each decoded"
  else
    evidence "the saved file: $frames frames (the window showed ${shown:-none}), $wpan_frames 802.15.4 ($wpan), $ble_frames BLE ($ble); $(sort <<<"$protocols" | uniq -c | tr '\n' ';') $(head -c 300 "$work/tshark.err")"
  fi
  cp "$file" "$artefacts/" 2>/dev/null
}

start_fails() {  # WHAT RIGHTS [FILTER]: a capture the program cannot start
  local what=$1 rights=$2 filter=${3:-} message
  local program_args=() wireshark_args=()
  [ -z "$filter" ] || { program_args=(--extcap-capture-filter "$filter"); wireshark_args=(-f "$filter"); }
  make_home with-plugin "$rights" && start_board || return
  message=$(program_message "${program_args[@]}")
  [ -n "$message" ] || { evidence "the program gives no message for $what when run directly"; return; }
  echo "the program's message: $message"
  start_wireshark -i "$interface" -k -o "$format_option:ethernet" "${wireshark_args[@]}" || return
  shows "$what: a dialog with the program's message, within a few seconds" 20 \
    "^alert$T" "^label$T.*$(window_literal "$message")" || return
  # The dialog is modal: the capture is wound up once it is answered.
  window_probe press OK >"$look" 2>&1 || { evidence "cannot answer the dialog with OK"; return; }
  shows "$what: OK, and the window is not left capturing" 10 \
    --absent "^alert$T" --absent "^frame${T}Capturing from" "^$button_role${T}Stop$T.*${T}disabled$"
}

# answer_dialogs: OK to every dialog that is up.
answer_dialogs() {
  local rounds=0
  while window_probe wait --seconds 0.5 "^alert$T" >"$look" 2>&1; do
    rounds=$((rounds + 1))
    [ $rounds -le 5 ] || { evidence "the dialogs do not go with OK"; return 1; }
    # A dialog on its way out has no button left: the next look tells.
    window_probe press --seconds 2 OK >/dev/null 2>&1
  done
}

# packets_shown: the count in the status bar now.
packets_shown() {
  window_probe dump 2>/dev/null | sed -n "s/^ *label${T}Packets: \([0-9]*\)[ $T].*/\1/p" | head -n 1
}

# frames_of FILE INTERFACE: the frames of that interface in a saved file.
frames_of() {
  as_tshark_user "$home" tshark -r "$1" -T fields -e frame.interface_name 2>/dev/null | grep -cxF "$2"
}

board_gone() {
  local gone=qavboard1 file=$home/capture.pcapng
  local kept=capbridge-$device lost=capbridge-$gone
  local told="the sniffer board $gone is gone: [^$T]*; the [0-9]+ frames captured before are written"
  make_home with-plugin rights && start_board 2 &&
    start_wireshark -i "$kept" -i "$lost" -k -o "$format_option:ethernet" \
      -o "extcap.capbridge_$gone.format:ethernet" -w "$file" || return
  shows "the window captures from both boards" 30 \
    "^frame${T}Capturing from [^$T]*$(window_literal "$kept") and [^$T]*$(window_literal "$lost")$T" \
    "$(packets_at_least '([2-9][0-9]|[1-9][0-9]{2,})')" || return
  ip netns exec "$ns" ip link del "$gone" || { evidence "cannot pull $gone out (ip link del)"; return; }
  # The other board goes on.
  local before now deadline=$((SECONDS + 20))
  before=$(packets_shown)
  now=$before
  while [ -n "$before" ] && [ "${now:-0}" -lt $((before + 20)) ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    now=$(packets_shown)
  done
  if [ -n "$before" ] && [ "${now:-0}" -ge $((before + 20)) ]; then
    echo "ok: $kept goes on capturing after $gone went ($before, then $now frames)"
  else
    evidence "$kept does not go on capturing after $gone went: ${before:-no count}, then ${now:-no count}"
    return
  fi
  # The dialog at once is the window's to show or drop: it drops what a
  # control pipe brings once it has reloaded its interfaces, which the
  # board's removal makes it do, and on a busy machine that often comes
  # first. So it is told, not required; the message at Stop is.
  if window_probe wait --seconds 1 "^alert$T" "^label$T$told$T" >"$look" 2>&1; then
    echo "ok: a dialog told at once that $gone is gone"
  else
    echo "note: no dialog at once (the window reloaded its interfaces before it read the message)"
  fi
  answer_dialogs || return
  window_probe press Stop >"$look" 2>&1 || { evidence "cannot press Stop"; return; }
  shows "Stop: a dialog tells that $gone is gone, with the frames written" 20 \
    "^alert$T" "^label$T[^$T]*$told" || return
  local written
  written=$(grep -oE "the [0-9]+ frames captured before are written" "$look" | head -n 1 | tr -dc 0-9)
  answer_dialogs || return
  shows "the capture of $kept has ended; the window shows the saved file" 20 \
    --absent "^alert$T" "^frame${T}capture\.pcapng$T" "^$button_role${T}Stop$T.*${T}disabled$" || return
  cp "$file" "$artefacts/" 2>/dev/null
  local lost_frames kept_frames
  lost_frames=$(frames_of "$file" "$lost")
  kept_frames=$(frames_of "$file" "$kept")
  if [ "$lost_frames" = "$written" ] && [ "$kept_frames" -gt "$lost_frames" ]; then
    echo "ok: the file holds the $written frames of $lost the dialog told of and $kept_frames of $kept"
  else
    evidence "the saved file: $lost_frames frames of $lost (the dialog told of ${written:-none}), $kept_frames of $kept"
  fi
}

toolbar_log() {
  local title="Orvanta sniffer boards"
  make_home with-plugin rights && start_board &&
    start_wireshark -i "$interface" -k -o "$format_option:ethernet" || return
  shows "the window captures from \"$board_name\"" 30 "^frame${T}Capturing from $(window_literal "$board_name")" || return
  window_probe menu View "Interface Toolbars" "$title" >"$look" 2>&1 \
    || { evidence "cannot choose View > Interface Toolbars > $title: $(cat "$look")"; return; }
  shows "View > Interface Toolbars > $title shows the board's toolbar" 10 \
    "^combo box$T$(window_literal "$interface")$T" "^$button_role${T}Log$T[^$T]+$T.*${T}enabled$" || return
  window_probe press Log >"$look" 2>&1 || { evidence "cannot press Log"; return; }
  # The counts come every ten seconds while they change.
  local log_window="^dialog${T}Wireshark · $(window_literal "$interface") Log$T"
  local counts="$(window_literal "$interface"): capturing: [0-9]+ frames received, [0-9]+ dropped before"
  shows "Log opens the program's log as it is written, with the capture's counts" 30 \
    "$log_window" "^text$T$T$T[^$T]* message: $counts" || return
  window_probe press Stop >"$look" 2>&1 || { evidence "cannot press Stop"; return; }
  shows "the log tells the capture's end and its counts once Stop is pressed" 20 \
    "$log_window" "^text$T$T$T[^$T]*$(window_literal "$interface"): capture ended \(stopped\): [0-9]+ frames received, [0-9]+ dropped before"
}

help_page() {
  local opened=$home/browser-opened
  make_home with-plugin rights && start_board || return
  # A stand-in for the desktop's browser, which Qt starts through xdg-open.
  mkdir -p "$home/browser" &&
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"$HOME/browser-opened"\n' >"$home/browser/xdg-open" &&
    chmod 755 "$home/browser/xdg-open" && tshark_home_share "$home/browser" || { evidence "cannot make the stand-in browser"; return; }
  window_path_first=$home/browser
  start_wireshark || return
  # The options button is the cell before the interface's name.
  window_probe click-cell --seconds 30 --offset -1 "$board_name: $interface" >"$look" 2>&1 \
    || { evidence "cannot click the options button of $interface"; return; }
  shows "the interface list's options button opens the board's options" 20 \
    "^dialog${T}Wireshark · Interface Options: $(window_literal "$board_name: $interface")$T" || return
  window_probe press Help >"$look" 2>&1 || { evidence "cannot press Help"; return; }
  local deadline=$((SECONDS + 10))
  until [ -s "$opened" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  local url page
  url=$(head -n 1 "$opened" 2>/dev/null)
  page=$(python3 -c 'import sys, urllib.parse; u = urllib.parse.urlparse(sys.argv[1]); print(urllib.parse.unquote(u.path) if u.scheme == "file" else "")' "$url")
  # Run from a build, the program names the source tree's page.
  if [ -n "$page" ] && [ "$(readlink -f "$page")" = "$(readlink -f "$source/docs/extcap.md")" ]; then
    echo "ok: Help opens the program's page, offline: $url"
  else
    evidence "Help opened ${url:-nothing} (the page wanted: $source/docs/extcap.md)"
    return
  fi
  shows "no dialog says the page cannot be found" 2 --absent "^alert$T" --absent "cannot be found" \
    "^dialog${T}Wireshark · Interface Options"
}

# The boards' profile, as cmake --install lays it out: a release chroot is a
# scratch copy, so there it goes where the packages put it, Wireshark's
# global folder; on the host into the user's own folder. Where it went is in
# profile_place (not echoed: evidence must count in this shell).
install_profile() {
  local place=personal destination=$work/root
  [ -z "${CAPBRIDGE_WINDOW_SUITE:-}" ] || { place=global destination=""; }
  DESTDIR=$destination cmake --install "$build" --component extcap >"$artefacts/install.log" 2>&1 \
    || { evidence "cmake --install: $(tail -n 3 "$artefacts/install.log")"; return 1; }
  local dir
  dir=$(sed -n 's/^CAPBRIDGE_PROFILE_INSTALL_DIR:PATH=//p' "$build/CMakeCache.txt")/$profile
  if [ "$place" = personal ]; then
    mkdir -p "$home/.config/wireshark/profiles" && cp -r "$destination$dir" "$home/.config/wireshark/profiles/" &&
      tshark_home_share "$home/.config/wireshark/profiles" || { evidence "cannot copy the profile into the home"; return 1; }
  fi
  [ -f "$destination$dir/preferences" ] || { evidence "cmake --install laid no profile into $dir"; return 1; }
  profile_place=$place
}

profile_columns() {
  make_home with-plugin rights && install_profile && start_board &&
    start_wireshark -C "$profile" -i "$interface" -k -o "$format_option:ethernet" || return
  local column columns=()
  for column in Board Channel "Channel (ethernet)" RSSI LQI "LQI (ethernet)" "CRC OK"; do
    columns+=("^table column header$T$(window_literal "$column")$T")
  done
  # The Board column holds the interface; True and False come from CRC OK
  # alone, the columns with numbers being no proof by themselves.
  shows "a capture with the profile \"$profile\" ($profile_place) shows its columns, filled" 30 \
    "^label${T}Profile: $(window_literal "$profile")$T" "${columns[@]}" \
    "^table cell$T$(window_literal "$interface")$T" "^table cell${T}(True|False)$T" || return
  window_screenshot "$artefacts/capturing.png" '^Capturing from' 2>/dev/null
  window_probe menu Edit "Configuration Profiles…" >"$look" 2>&1 \
    || { evidence "cannot choose Edit > Configuration Profiles"; return; }
  # Its type: the one row of that type in a fresh home.
  local type=Personal
  [ "$profile_place" = personal ] || type=Global
  shows "Edit > Configuration Profiles lists \"$profile\" as a $type profile" 20 \
    "^dialog${T}Wireshark · Configuration Profiles$T" "^table cell$T$(window_literal "$profile")$T" \
    "^table cell$T$type$T"
  window_probe dump >"$artefacts/profiles-dialog.txt" 2>&1
}

case $scenario in
  listing) listing ;;
  capture-ethernet) capture ethernet ;;
  capture-radio) capture radio ;;
  no-rights) start_fails "a start without capture rights" no-rights ;;
  bad-filter) start_fails "a start with a capture filter that does not compile" rights "$bad_filter" ;;
  profile) profile_columns ;;
  board-gone) board_gone ;;
  toolbar) toolbar_log ;;
  help) help_page ;;
  *) echo "window_check.sh: unknown scenario \"$scenario\"" >&2; exit 2 ;;
esac
window_titles >"$artefacts/titles.txt" 2>/dev/null
[ "$failures" = 0 ] && echo "window, $scenario: ok"
