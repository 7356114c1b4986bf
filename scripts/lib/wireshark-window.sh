# SPDX-License-Identifier: BSD-3-Clause
# shellcheck shell=bash
# Sourced, after tshark-home.sh, by the scripts that drive the real Wireshark
# window: an X display of their own (Xvfb), Wireshark run as tshark's
# unprivileged user in a network namespace, and what the window shows read
# and worked through the accessibility bus (window-probe.py). Needs root,
# Xvfb, wireshark-qt, xdotool, dbus, python3-pyatspi and imagemagick.

# The X displays a script may take, the first free one; override with
# CAPBRIDGE_WINDOW_DISPLAYS="N ...".
window_displays=${CAPBRIDGE_WINDOW_DISPLAYS:-"70 71 72 73 74 75 76 77 78 79"}
window_probe_program=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/window-probe.py
# The Debian packages of a window run, which a release chroot gets on top of
# its own. "wireshark", as 4.6 has no wireshark-qt; on the host
# scripts/install-deps.sh installs the same with Debian 12's wireshark-qt.
window_packages=(wireshark xvfb xdotool dbus at-spi2-core python3-pyatspi imagemagick)
window_display="" window_xvfb_pid="" window_pid="" window_home=""
# A folder that window_start puts first on Wireshark's PATH (stand-ins for
# the desktop's programs, as xdg-open), when set.
window_path_first=""

# window_tools_missing: the programs a window run needs that are not there.
window_tools_missing() {
  local tool missing=()
  for tool in Xvfb wireshark xdotool dbus-run-session unshare import; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
  echo "${missing[*]}"
}

# window_display_start LOG: Xvfb on the first free display; sets
# window_display (":N") once it takes clients.
window_display_start() {
  local log=$1 n ready deadline
  ready=$(mktemp)
  for n in $window_displays; do
    [ ! -e "/tmp/.X$n-lock" ] || continue
    : >"$ready"
    # -displayfd: Xvfb writes the display's number there once it listens.
    Xvfb ":$n" -nolisten tcp -noreset -screen 0 1280x800x24 -displayfd 3 3>"$ready" >>"$log" 2>&1 &
    window_xvfb_pid=$!
    deadline=$((SECONDS + 20))
    while [ ! -s "$ready" ] && kill -0 "$window_xvfb_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
      sleep 0.05
    done
    if [ -s "$ready" ]; then
      window_display=":$n"
      rm -f "$ready"
      return 0
    fi
    # Taken by another server meanwhile, or too slow: the next one.
    kill "$window_xvfb_pid" 2>/dev/null; wait "$window_xvfb_pid" 2>/dev/null
    window_xvfb_pid=""
  done
  rm -f "$ready"
  echo "wireshark-window: no free X display among $window_displays" >>"$log"
  return 1
}

window_display_stop() {
  [ -z "$window_xvfb_pid" ] || { kill "$window_xvfb_pid" 2>/dev/null; wait "$window_xvfb_pid" 2>/dev/null; }
  window_xvfb_pid="" window_display=""
}

# window_start NS HOME LOG ARGUMENT...: Wireshark with the arguments, in the
# namespace NS, as tshark's user with HOME (made by tshark_home_make), on the
# display. It runs in a PID namespace of its own, so window_stop ends it
# with all it started (dumpcap, extcap programs, the accessibility bus), and
# with a session bus of its own, whose address it leaves in HOME.
window_start() {
  local ns=$1 home=$2 log=$3
  shift 3
  window_home=$home
  # The main window fills the display, without a window manager to do it.
  # (Shared one by one: a chown of the whole home would drop the extcap
  # program's capabilities.)
  mkdir -p "$home/tmp" "$home/runtime" "$home/.config/wireshark" || return 1
  printf 'gui.geometry_main_%s\n' "x: 0" "y: 0" "width: 1280" "height: 800" \
    >"$home/.config/wireshark/recent_common"
  tshark_home_share "$home/tmp" "$home/runtime" "$home/.config/wireshark/recent_common" &&
    chmod 700 "$home/runtime" || return 1
  [ "$(id -u)" != 0 ] || chown "$tshark_home_uid:$tshark_home_uid" "$home/.config" "$home/.config/wireshark"
  rm -f "$home/session-bus"
  (cd "$home" && exec ip netns exec "$ns" unshare --pid --fork --kill-child --mount-proc \
    setpriv "--reuid=$tshark_home_uid" "--regid=$tshark_home_uid" --clear-groups \
    env -i HOME="$home" PATH="${window_path_first:+$window_path_first:}/usr/sbin:/usr/bin:/sbin:/bin" LC_ALL=C DISPLAY="$window_display" \
      TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/session-bus"; exec "$@"' sh \
      wireshark "$@") >"$log" 2>&1 &
  window_pid=$!
}

# window_stop: ends Wireshark and everything in its PID namespace. unshare
# ignores SIGTERM while its child runs; its end takes the namespace along.
window_stop() {
  [ -z "$window_pid" ] || { kill -KILL "$window_pid" 2>/dev/null; wait "$window_pid" 2>/dev/null; }
  window_pid=""
}

# window_running: true while Wireshark's PID namespace lives.
window_running() {
  [ -n "$window_pid" ] && kill -0 "$window_pid" 2>/dev/null
}

# window_titles [--onlyvisible]: the names of the display's windows, one a
# line; with --onlyvisible of the mapped ones only.
window_titles() {
  local id
  for id in $(DISPLAY=$window_display xdotool search "$@" --name . 2>/dev/null); do
    DISPLAY=$window_display xdotool getwindowname "$id" 2>/dev/null
  done
}

# window_wait_title REGEX SECONDS: true once a shown window's name matches
# (grep -E), false when the time runs out or Wireshark ends. Qt has set up
# its accessibility by the time it shows a window.
window_wait_title() {
  local deadline=$((SECONDS + $2))
  until grep -qE "$1" <<<"$(window_titles --onlyvisible)"; do
    window_running && [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# window_probe VERB ARGUMENT...: window-probe.py on Wireshark's session bus.
# Call it once the main window is up: Qt then joins the accessibility bus
# that the first call starts (one that runs before Qt does, Qt never joins).
window_probe() {
  as_tshark_user "$window_home" DISPLAY="$window_display" \
    DBUS_SESSION_BUS_ADDRESS="$(cat "$window_home/session-bus" 2>/dev/null)" \
    /usr/bin/python3 "$window_probe_program" "$@"
}

# window_literal TEXT: TEXT as a regular expression that matches it as it is.
window_literal() {
  printf '%s' "$1" | sed 's/[][\.|$(){}?+*^]/\\&/g'
}

# window_screenshot FILE [TITLE_REGEX]: a PNG of the window of that title, or
# of the whole display.
window_screenshot() {
  local id="" target=root
  [ -z "${2:-}" ] || id=$(DISPLAY=$window_display xdotool search --name "$2" 2>/dev/null | head -n 1)
  [ -z "$id" ] || target=$id
  import -display "$window_display" -window "$target" "$1"
}
